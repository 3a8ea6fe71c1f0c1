/*
 * Recovers text from pixels by packing each 8 by 8 cell into a glyph bitmap and looking its code
 * up in the font. Both readers of the whole screen build on that lookup. ReadLines also tries
 * cells with the colours swapped to find the cursor, and needs a full pass first, because only the
 * total tells whether a swapped cell is the cursor.
 */
#include "console/common/screen_text.h"

#include "console/common/utf8.h"
#include "font/font.h"

namespace console::common {

namespace {

constexpr std::uint8_t kFullBlock = 219;  // a blank cell under the block cursor reads as this

// The code of the glyph the cell shows in `ink` on 3 minus `ink`.
std::optional<std::uint8_t> CellCodeIn(const console_link::Pixels& pixels, int row, int column,
                                       std::uint8_t ink) {
  font::Glyph rows{};
  for (int y = 0; y < 8; ++y) {
    const auto& line = pixels[row * 8 + y];
    std::uint8_t bits = 0;
    for (int x = 0; x < 8; ++x) {
      std::uint8_t colour = line[column * 8 + x];
      if (colour != 0 && colour != 3) return std::nullopt;
      // The leftmost pixel is the top bit: x = 0 sets 0x80, x = 7 sets 0x01.
      if (colour == ink) bits |= static_cast<std::uint8_t>(0x80 >> x);
    }
    rows[y] = bits;
  }
  return font::CodeForGlyph(rows);
}

}  // namespace

std::optional<std::uint8_t> CellCode(const console_link::Pixels& pixels, int row, int column) {
  return CellCodeIn(pixels, row, column, 3);
}

std::string ScreenText(const console_link::Pixels& pixels) {
  std::string text;
  for (int row = 0; row < console_link::kTextRows; ++row) {
    for (int column = 0; column < console_link::kTextColumns; ++column) {
      auto code = CellCode(pixels, row, column);
      AppendUtf8(text, code ? font::ToUnicode(*code) : U'\uFFFD');
    }
    text.push_back('\n');
  }
  return text;
}

ScreenLines ReadLines(const console_link::Pixels& pixels) {
  using Codes = std::array<std::optional<std::uint8_t>, console_link::kTextColumns>;
  std::array<Codes, console_link::kTextRows> codes;
  std::optional<Cell> cursor;
  std::optional<std::uint8_t> underCursor;
  int inverted = 0;
  for (int row = 0; row < console_link::kTextRows; ++row)
    for (int column = 0; column < console_link::kTextColumns; ++column) {
      auto code = CellCode(pixels, row, column);
      codes[row][column] = code;
      // A cell that reads as a glyph is no cursor candidate, except the full block: solid colour 3
      // is also what an inverted blank looks like.
      if (code && *code != kFullBlock) continue;
      if (auto inverse = CellCodeIn(pixels, row, column, 0)) {
        ++inverted;
        cursor = Cell{row, column};
        underCursor = inverse;
      }
    }
  ScreenLines lines;
  // With two or more candidates the codes stay as first read, so a full block remains a block.
  if (inverted == 1) {
    lines.cursor = cursor;
    codes[cursor->row][cursor->column] = underCursor;
  }
  for (int row = 0; row < console_link::kTextRows; ++row) {
    std::string& text = lines.rows[row];
    std::size_t kept = 0;
    for (auto code : codes[row]) {
      AppendUtf8(text, code ? font::ToUnicode(*code) : U' ');
      // Blanks, code 0 and unreadable cells don't move the end, so they survive only before a
      // later visible character: "A B" followed by blanks keeps 3 bytes.
      if (code && *code != ' ' && *code != 0) kept = text.size();
    }
    text.resize(kept);
  }
  return lines;
}

}  // namespace console::common
