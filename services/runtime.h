#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "console_link/link.h"
#include "services/drawing/painter.h"
#include "services/drawing/text_screen.h"
#include "services/errors/error_numbers.h"
#include "services/errors/failure_sentence.h"
#include "services/files/output_files.h"

namespace services {

// The program's side of the console link, and the state every operation
// shares: the picture, the pen, the text cursor, the open files.
class Runtime {
 public:
  // Connects to the console named in the environment, or starts one first.
  static void Start();
  static Runtime& Get();

  console_link::Pixels& pixels() { return video_->pixels; }
  services::drawing::Painter& painter() { return painter_; }
  services::drawing::TextScreen& text() { return text_; }
  services::files::OutputFiles& files() { return files_; }

  // Tells the host the picture changed.
  void Changed();
  console_link::Reply Call(console_link::Request request, std::uint32_t value = 0,
                           std::string_view text = {}, std::string_view sentence = {});
  // One key string; on an empty keyboard polled again and again, waits for the host.
  std::string PollKey();
  // Gives the keys read from the pipe but not yet taken back to the host, so
  // the program handed over to gets them first.
  void ReturnUnreadKeys();

  // Shows the error report and ends the program; the console gets the sentence
  // about it too, which names `file` where the step had one.
  [[noreturn]] void Fail(
      services::errors::ErrorNumber error, std::source_location where,
      services::errors::FailedStep step = services::errors::FailedStep::Operation,
      std::string_view file = {});
  [[noreturn]] void End(int status, std::string_view report = {}, std::string_view sentence = {});

 private:
  Runtime(console_link::Descriptors link, console_link::VideoMemory* video);
  std::optional<std::string> ReadKey();
  std::size_t ReadKeyBlock();

  console_link::Descriptors link_;
  console_link::VideoMemory* video_;
  services::drawing::Painter painter_;
  services::drawing::TextScreen text_;
  services::files::OutputFiles files_;
  bool lastPollEmpty_ = false;
  bool clockReadSinceKey_ = false;
  // Bytes read from the key pipe: [keyFirst_, keyEnd_) are not yet taken.
  std::array<std::uint8_t, console_link::kKeyBlock * sizeof(console_link::KeyRecord)> keyBytes_{};
  std::size_t keyFirst_ = 0;
  std::size_t keyEnd_ = 0;
};

}  // namespace services
