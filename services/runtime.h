#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "link/link.h"
#include "services/screen/painter.h"
#include "services/screen/text_screen.h"
#include "services/system/error_numbers.h"
#include "services/system/failure_sentence.h"
#include "services/system/output_files.h"

namespace services {

namespace link = console::link;

// The program's side of the console link, and the state every operation
// shares: the picture, the pen, the text cursor, the open files.
class Runtime {
 public:
  // Connects to the console named in the environment, or starts one first.
  static void Start();
  static Runtime& Get();

  link::Pixels& pixels() { return video_->pixels; }
  screen::Painter& painter() { return painter_; }
  screen::TextScreen& text() { return text_; }
  system::OutputFiles& files() { return files_; }

  // Tells the host the picture changed.
  void Changed();
  link::Reply Call(link::Request request, std::uint32_t value = 0, std::string_view text = {},
                   std::string_view sentence = {});
  // One key string; on an empty keyboard polled again and again, waits for the host.
  std::string PollKey();
  // Gives the keys read from the pipe but not yet taken back to the host, so
  // the program handed over to gets them first.
  void ReturnUnreadKeys();

  // Shows the error report and ends the program; the console gets the sentence
  // about it too, which names `file` where the step had one.
  [[noreturn]] void Fail(system::ErrorNumber error, std::source_location where,
                         system::FailedStep step = system::FailedStep::Operation,
                         std::string_view file = {});
  [[noreturn]] void End(int status, std::string_view report = {}, std::string_view sentence = {});

 private:
  Runtime(link::Descriptors link, link::VideoMemory* video);
  std::optional<std::string> ReadKey();
  std::size_t ReadKeyBlock();

  link::Descriptors link_;
  link::VideoMemory* video_;
  screen::Painter painter_;
  screen::TextScreen text_;
  system::OutputFiles files_;
  bool lastPollEmpty_ = false;
  bool clockReadSinceKey_ = false;
  // Bytes read from the key pipe: [keyFirst_, keyEnd_) are not yet taken.
  std::array<std::uint8_t, link::kKeyBlock * sizeof(link::KeyRecord)> keyBytes_{};
  std::size_t keyFirst_ = 0;
  std::size_t keyEnd_ = 0;
};

}  // namespace services
