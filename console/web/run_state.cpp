#include "console/web/run_state.h"

#include "console/web/row_changes.h"
#include "console/web/text_message.h"

namespace console::web {
namespace {

using namespace std::chrono_literals;

// A beep this recent still sounds when a page comes back: the page's tone is as long.
constexpr auto kBeepLength = 250ms;
// A run is used once its program has taken a key and its first page has been
// there this long; until then a lost connection leaves it waiting kUnusedWait.
constexpr auto kFirstMoments = 5s;
constexpr std::chrono::milliseconds kUnusedWait = 10s;

}  // namespace

bool RunState::TakeKeys(std::uint32_t number) {
  if (number <= taken_) return false;
  taken_ = number;
  return true;
}

void RunState::Restore(std::uint32_t taken) {
  taken_ = taken;
  restored_ = true;
}

bool RunState::Attach(Moment now) {
  if (!firstAttached_) firstAttached_ = now;
  shownPicture_ = {};
  shownText_ = {};
  return lastBeep_ && now - *lastBeep_ < kBeepLength;
}

std::chrono::milliseconds RunState::WaitForPage(Moment now,
                                                std::chrono::milliseconds resumeLimit) const {
  bool used =
      taken_ > 0 && (restored_ || (firstAttached_ && now - *firstAttached_ >= kFirstMoments));
  return used ? resumeLimit : std::min(resumeLimit, kUnusedWait);
}

std::vector<std::uint8_t> RunState::NextPicture() {
  std::vector<std::uint8_t> message = SpanMessage(shownPicture_, picture_);
  shownPicture_ = picture_;
  return message;
}

std::vector<std::uint8_t> RunState::NextText(TextForm form) {
  std::vector<std::uint8_t> message = PageText(shownText_, text_, form);
  shownText_ = text_;
  return message;
}

}  // namespace console::web
