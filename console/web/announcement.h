#pragma once

#include <string>
#include <vector>

#include "console/common/screen_text.h"

// What the page's live region says when the screen's text changes: the lines
// that appeared or changed, once each, and of a line that only grew at its end
// (typing) or lost its end (rubbing out) only that end.
namespace console::web {

// One line of an announcement: the text of row `row` from `column` (in
// characters) on, or, where `row` is kNoRow, `words`.
struct Spoken {
  static constexpr int kNoRow = -1;
  int row = kNoRow;
  int column = 0;
  std::string words;
  friend bool operator==(const Spoken&, const Spoken&) = default;
};

// Said where a rubbed-out end is more than one character.
inline constexpr const char* kErased = "erased";

// What to announce when the screen goes from `before` to `after`, top to
// bottom. A move of the cursor alone, or rows drawn again unchanged, say nothing;
// rows that only scrolled up are not said again.
std::vector<Spoken> Announce(const common::ScreenLines& before, const common::ScreenLines& after);

// The announcement's lines as the page says them, each ended by a new line.
std::string Words(const std::vector<Spoken>& spoken, const common::ScreenLines& after);

}  // namespace console::web
