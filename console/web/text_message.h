#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/common/screen_text.h"

// The screen's text as it travels: from the run to the server whole, and from
// the server to the page as the rows that changed with what to announce.
namespace console::web {

// The channel message: kind, the cursor's row and column (kNoCursor for none),
// then the 25 rows in UTF-8 between new lines.
std::vector<std::uint8_t> ChannelText(const common::ScreenLines& lines);
// Nothing for a message that is not laid out so.
std::optional<common::ScreenLines> FromChannelText(std::span<const std::uint8_t> message);

inline constexpr std::uint8_t kNoCursor = 0xFF;

// How the page's text message gives a changed row: whole (PageMessage::Text),
// or as the characters between the start and the end it keeps
// (PageMessage::TextChanges), for pages that ask for it.
enum class TextForm { Rows, Changes };

// The page's text message that takes it from `shown` to `now`: kind, the
// cursor's row and column, the count of changed rows, each as its row, then in
// the Changes form the count of characters kept at its start and at its end,
// then the byte count and the UTF-8 text; then the lines to announce to the
// end, each as a row and a column the page reads from, or kNoCursor, a byte
// count and the words. Empty when neither the text nor the cursor changed.
std::vector<std::uint8_t> PageText(const common::ScreenLines& shown, const common::ScreenLines& now,
                                   TextForm form = TextForm::Rows);

}  // namespace console::web
