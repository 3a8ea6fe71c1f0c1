#include "console/web/run_state.h"

#include "console/web/row_changes.h"
#include "console/web/text_message.h"

namespace console::web {
namespace {

using namespace std::chrono_literals;

// A beep this recent still sounds when a page comes back: the page's tone is as long.
constexpr auto kBeepLength = 250ms;

}  // namespace

bool RunState::TakeKeys(std::uint32_t number) {
  if (number <= taken_) return false;
  taken_ = number;
  return true;
}

bool RunState::Attach(Moment now) {
  shownPicture_ = {};
  shownText_ = {};
  return lastBeep_ && now - *lastBeep_ < kBeepLength;
}

std::vector<std::uint8_t> RunState::NextPicture() {
  std::vector<std::uint8_t> message = PictureMessage(shownPicture_, picture_);
  shownPicture_ = picture_;
  return message;
}

std::vector<std::uint8_t> RunState::NextText() {
  std::vector<std::uint8_t> message = PageText(shownText_, text_);
  shownText_ = text_;
  return message;
}

}  // namespace console::web
