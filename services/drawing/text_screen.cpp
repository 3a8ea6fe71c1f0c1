#include "services/drawing/text_screen.h"

#include <algorithm>

#include "console_link/text_grid.h"
#include "font/font.h"

namespace services::drawing {
namespace {

constexpr int kRows = console_link::kTextRows;
constexpr int kColumns = console_link::kTextColumns;
constexpr int kCell = 8;
// Rows 1 to this one scroll; the last row never does.
constexpr int kScrollRows = 24;
constexpr int kTabWidth = 8;

enum Code : std::uint8_t {
  kBeep = 7,
  kTab = 9,
  kLineFeed = 10,
  kHome = 11,
  kClearScreen = 12,
  kReturn = 13,
  kRight = 28,
  kLeft = 29,
  kUp = 30,
  kDown = 31,
};

}  // namespace

bool TextScreen::SetPosition(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return false;
  row_ = row;
  column_ = column;
  return true;
}

void TextScreen::Print(std::string_view text) {
  const auto room = static_cast<std::size_t>(kColumns - column_ + 1);
  if (text.size() > room && text.size() <= kColumns) EndOfLine();
  for (char c : text) PutCharacter(static_cast<std::uint8_t>(c));
}

void TextScreen::EndOfLine() {
  column_ = 1;
  if (row_ < kScrollRows) {
    ++row_;
    return;
  }
  const int scrolled = kScrollRows * kCell;
  std::copy(pixels_.begin() + kCell, pixels_.begin() + scrolled, pixels_.begin());
  std::for_each(pixels_.begin() + scrolled - kCell, pixels_.begin() + scrolled,
                [](auto& line) { line.fill(0); });
  row_ = kScrollRows;
}

void TextScreen::PaintCell(std::uint8_t code) {
  const font::Glyph& glyph = font::GlyphFor(code);
  const int top = (row_ - 1) * kCell;
  const int left = (column_ - 1) * kCell;
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      const bool set = (glyph[y] >> (kCell - 1 - x) & 1) != 0;
      pixels_[top + y][left + x] = set ? 3 : 0;
    }
  }
}

void TextScreen::InvertCell() {
  const int top = (row_ - 1) * kCell;
  const int left = (column_ - 1) * kCell;
  for (int y = top; y < top + kCell; ++y) {
    for (int x = left; x < left + kCell; ++x) {
      pixels_[y][x] = static_cast<std::uint8_t>(3 - pixels_[y][x]);
    }
  }
}

// Control codes move the cursor instead of drawing. Tab goes to the next stop
// of eight columns (9, 17, 25, 33) and, past the last stop, to the next row.
// Right and left run along the text, across row ends, and stop at the first
// and last cell; up and down stop at the top and bottom rows. None of the
// cursor moves scrolls.
void TextScreen::PutCharacter(std::uint8_t code) {
  switch (code) {
    case kBeep:
      actions_.beep();
      return;
    case kTab: {
      const int stop = (column_ - 1) / kTabWidth * kTabWidth + kTabWidth + 1;
      if (stop > kColumns) {
        EndOfLine();
      } else {
        column_ = stop;
      }
      return;
    }
    case kLineFeed:
    case kReturn:
      EndOfLine();
      return;
    case kHome:
      Home();
      return;
    case kClearScreen:
      actions_.clear();
      Home();
      return;
    case kRight:
      if (column_ < kColumns) {
        ++column_;
      } else if (row_ < kRows) {
        ++row_, column_ = 1;
      }
      return;
    case kLeft:
      if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        --row_, column_ = kColumns;
      }
      return;
    case kUp:
      row_ = std::max(row_ - 1, 1);
      return;
    case kDown:
      row_ = std::min(row_ + 1, kRows);
      return;
    default:
      PaintCell(code);
      if (++column_ > kColumns) EndOfLine();
  }
}

}  // namespace services::drawing
