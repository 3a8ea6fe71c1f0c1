/*
 * Packs a screen's text into bytes for two trips and unpacks it after the first. ChannelText
 * writes every row and FromChannelText checks the layout strictly as it reads it back; PageText
 * then compares two such screens and writes just the rows that differ, with the lines Announce
 * picks from the same pair.
 */
#include "console/web/text_message.h"

#include <string_view>

#include "console/common/utf8.h"
#include "console/web/announcement.h"
#include "console/web/channel_kind.h"
#include "console/web/page_protocol.h"

namespace console::web {
namespace {

// 40 characters of code page 437, each at most 3 bytes in UTF-8.
constexpr std::size_t kMaxRowBytes = 3 * console_link::kTextColumns;

void PutCursor(std::vector<std::uint8_t>& message, const std::optional<common::Cell>& cursor) {
  message.push_back(cursor ? static_cast<std::uint8_t>(cursor->row) : kNoCursor);
  message.push_back(cursor ? static_cast<std::uint8_t>(cursor->column) : kNoCursor);
}

// The count is a single byte, so `text` must not pass 255 bytes; a row let through by
// FromChannelText has at most 120.
void PutText(std::vector<std::uint8_t>& message, std::string_view text) {
  message.push_back(static_cast<std::uint8_t>(text.size()));
  message.insert(message.end(), text.begin(), text.end());
}

bool Continues(std::string_view text, std::size_t at) {
  return at < text.size() && common::IsUtf8Continuation(text[at]);
}

std::size_t Characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++at) count += Continues(text, at) ? 0 : 1;
  return count;
}

// The row as the characters `now` keeps of `shown` at its start and at its end,
// and what comes between them.
void PutChange(std::vector<std::uint8_t>& message, std::string_view shown, std::string_view now) {
  // Bytes are matched first, then the cut moves back to the start of a character. From "é" (C3 A9)
  // to "è" (C3 A8) the shared C3 gives 1, which drops to 0, so the whole "è" is sent.
  std::size_t start = 0;
  while (start < shown.size() && start < now.size() && shown[start] == now[start]) ++start;
  while (start > 0 && (Continues(now, start) || Continues(shown, start))) --start;
  // The kept end may not overlap the kept start. From "cat" to "cart", 2 characters stay at the
  // start and 1 at the end, and "r" is sent. Here the cut moves forward off a split character;
  // checking `now` is enough, as the matched bytes are the same in both.
  std::size_t end = 0;
  while (end < shown.size() - start && end < now.size() - start &&
         shown[shown.size() - 1 - end] == now[now.size() - 1 - end])
    ++end;
  while (end > 0 && Continues(now, now.size() - end)) --end;
  message.push_back(static_cast<std::uint8_t>(Characters(now.substr(0, start))));
  message.push_back(static_cast<std::uint8_t>(Characters(now.substr(now.size() - end))));
  PutText(message, now.substr(start, now.size() - end - start));
}

}  // namespace

std::vector<std::uint8_t> ChannelText(const common::ScreenLines& lines) {
  std::vector<std::uint8_t> message{static_cast<std::uint8_t>(ChannelMessage::Text)};
  PutCursor(message, lines.cursor);
  for (std::size_t row = 0; row < lines.rows.size(); ++row) {
    if (row > 0) message.push_back('\n');
    message.insert(message.end(), lines.rows[row].begin(), lines.rows[row].end());
  }
  return message;
}

std::optional<common::ScreenLines> FromChannelText(std::span<const std::uint8_t> message) {
  if (message.size() < 3 || message[0] != static_cast<std::uint8_t>(ChannelMessage::Text))
    return std::nullopt;
  common::ScreenLines lines;
  if (message[1] != kNoCursor) {
    // Both values are checked before they become a Cell; without a cursor the column byte is
    // ignored.
    if (message[1] >= console_link::kTextRows || message[2] >= console_link::kTextColumns)
      return std::nullopt;
    lines.cursor = common::Cell{message[1], message[2]};
  }
  std::size_t row = 0;
  for (std::uint8_t byte : message.subspan(3)) {
    if (byte != '\n') {
      // The cap is on bytes, not characters, and stops a row from growing with whatever arrives.
      if (lines.rows[row].size() == kMaxRowBytes) return std::nullopt;
      lines.rows[row].push_back(static_cast<char>(byte));
    } else if (++row == lines.rows.size()) {
      return std::nullopt;
    }
  }
  // Too many new lines are refused above, before `row` could index past the end; this refuses too
  // few. 25 rows need exactly 24.
  if (row + 1 != lines.rows.size()) return std::nullopt;
  return lines;
}

std::vector<std::uint8_t> PageText(const common::ScreenLines& shown, const common::ScreenLines& now,
                                   TextForm form) {
  if (shown == now) return {};
  auto kind = form == TextForm::Changes ? PageMessage::TextChanges : PageMessage::Text;
  std::vector<std::uint8_t> message{static_cast<std::uint8_t>(kind)};
  PutCursor(message, now.cursor);
  // An index rather than a pointer, since later push_backs may move the buffer. The count stays 0
  // when only the cursor moved.
  std::size_t count = message.size();
  message.push_back(0);
  for (std::size_t row = 0; row < now.rows.size(); ++row) {
    if (now.rows[row] == shown.rows[row]) continue;
    ++message[count];
    message.push_back(static_cast<std::uint8_t>(row));
    if (form == TextForm::Changes)
      PutChange(message, shown.rows[row], now.rows[row]);
    else
      PutText(message, now.rows[row]);
  }
  for (const Spoken& line : Announce(shown, now)) {
    if (line.row == Spoken::kNoRow) {
      message.push_back(kNoCursor);
      PutText(message, line.words);
    } else {
      message.push_back(static_cast<std::uint8_t>(line.row));
      message.push_back(static_cast<std::uint8_t>(line.column));
    }
  }
  return message;
}

}  // namespace console::web
