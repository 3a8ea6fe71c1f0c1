#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/common/screen_text.h"
#include "console/web/channel.h"
#include "console/web/text_message.h"

// What a run and the page that shows it keep in step, apart from the network:
// the key numbers taken, the picture and text the run last sent and what of
// them the page has been sent, and what a page that comes back starts from.
namespace console::web {

class RunState {
 public:
  using Moment = std::chrono::steady_clock::time_point;

  // Key message `number` from the page: true when its keys are new and go to
  // the program. One already taken, as a page sends again after a resume, is dropped.
  bool TakeKeys(std::uint32_t number);
  // The last key number taken, which the page is told.
  std::uint32_t Taken() const { return taken_; }
  // A run taken back from a server that died: the last key number it had
  // taken. Used once it has taken a key, it waits for its page as long as any used run.
  void Restore(std::uint32_t taken);

  // What the run sent last.
  void SetPicture(const PackedPicture& picture) { picture_ = picture; }
  void SetText(common::ScreenLines text) { text_ = std::move(text); }
  void Beeped(Moment now) { lastBeep_ = now; }
  const PackedPicture& Picture() const { return picture_; }
  const common::ScreenLines& Text() const { return text_; }

  // A page has come to show the run, new or back: it starts from black and
  // blank. True when the run's last beep is still sounding, for the page to sound it too.
  bool Attach(Moment now);

  // How long the run waits for a page to come back once its connection is
  // lost at `now`: `resumeLimit`, but only a few seconds for a run that no
  // student has used: its program has taken no key, or its first page came
  // only moments ago. Such runs, cut at once, would otherwise fill the server.
  std::chrono::milliseconds WaitForPage(Moment now, std::chrono::milliseconds resumeLimit) const;

  // The page messages that bring the page up to what the run sent last, as
  // the changes since what it was sent; empty when nothing changed.
  std::vector<std::uint8_t> NextPicture();
  std::vector<std::uint8_t> NextText(TextForm form);

 private:
  std::uint32_t taken_ = 0;
  PackedPicture picture_{};
  PackedPicture shownPicture_{};
  common::ScreenLines text_;
  common::ScreenLines shownText_;
  std::optional<Moment> lastBeep_;
  std::optional<Moment> firstAttached_;
  bool restored_ = false;  // its first moments were with a server before
};

}  // namespace console::web
