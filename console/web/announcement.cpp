/*
 * Works out what to say when the screen's text changes. Announce first undoes any scrolling, then
 * compares row by row and returns places in the new text rather than copies of it. Words turns
 * those into text, so it must be given the same `after`.
 */
#include "console/web/announcement.h"

#include <algorithm>

#include "console/common/utf8.h"

namespace console::web {
namespace {

using Rows = std::array<std::string, console_link::kTextRows>;

// Counts the bytes that start a UTF-8 character, leaving out continuation bytes.
std::size_t Characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string_view Trimmed(std::string_view text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// `before` as it reads once scrolled up by as many rows as turn it into the
// top of `after`; `before` itself where no scroll does.
Rows Scrolled(const Rows& before, const Rows& after) {
  // The smallest scroll that fits wins. At least one matching row must hold text, or blank rows
  // alone would pass for a scroll.
  for (std::size_t by = 1; by < before.size(); ++by) {
    bool kept = false, same = true;
    for (std::size_t row = 0; row + by < before.size() && same; ++row) {
      same = after[row] == before[row + by];
      kept = kept || !after[row].empty();
    }
    if (!same || !kept) continue;
    Rows moved{};
    std::copy(before.begin() + static_cast<std::ptrdiff_t>(by), before.end(), moved.begin());
    return moved;
  }
  return before;
}

}  // namespace

std::vector<Spoken> Announce(const common::ScreenLines& before, const common::ScreenLines& after) {
  if (before.rows == after.rows) return {};
  Rows old = Scrolled(before.rows, after.rows);
  // Counted after the scroll is undone, so rows that merely moved up do not count.
  auto changed = std::count_if(
      old.begin(), old.end(),
      [&, row = 0](const std::string& text) mutable { return text != after.rows[row++]; });
  std::vector<Spoken> spoken;
  for (int row = 0; row < console_link::kTextRows; ++row) {
    const std::string& was = old[row];
    const std::string& is = after.rows[row];
    if (was == is || is.empty()) continue;
    if (!was.empty() && is.starts_with(was)) {
      // "HEL" grown to "HELLO" gives column 3, and Words then says "LO".
      spoken.push_back({row, static_cast<int>(Characters(was)), {}});
    } else if (changed == 1 && was.starts_with(is)) {
      // "CAT" cut to "CA" says "T"; cut to "C" it says "erased". This holds only when no other row
      // changed; otherwise the shortened line is said whole.
      std::string_view gone = Trimmed(std::string_view(was).substr(is.size()));
      spoken.push_back({Spoken::kNoRow, 0, Characters(gone) == 1 ? std::string(gone) : kErased});
    } else {
      spoken.push_back({row, 0, {}});
    }
  }
  return spoken;
}

std::string Words(const std::vector<Spoken>& spoken, const common::ScreenLines& after) {
  std::string words;
  for (const Spoken& line : spoken) {
    if (line.row == Spoken::kNoRow) {
      words += line.words;
    } else {
      std::string_view text = after.rows[line.row];
      std::size_t at = 0;
      // Each turn passes one character: its first byte, then its continuation bytes, so the cut
      // never falls inside one.
      for (int skipped = 0; skipped < line.column && at < text.size(); ++skipped) do
          ++at;
        while (at < text.size() && common::IsUtf8Continuation(text[at]));
      words += Trimmed(text.substr(at));
    }
    words += '\n';
  }
  return words;
}

}  // namespace console::web
