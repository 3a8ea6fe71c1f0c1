#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console_link/protocol.h"
#include "font/font.h"

// Reads text cells back off the picture, for tests of text output.
namespace text_cells {

// The pixels of a cell as glyph rows, or nothing when a pixel is neither 0 nor 3.
inline std::optional<font::Glyph> CellRows(const console_link::Pixels& pixels, int row,
                                           int column) {
  font::Glyph rows{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t pixel = pixels[(row - 1) * 8 + y][(column - 1) * 8 + x];
      if (pixel != 0 && pixel != 3) return std::nullopt;
      if (pixel == 3) rows[y] = static_cast<std::uint8_t>(rows[y] | 0x80 >> x);
    }
  }
  return rows;
}

// Whether the cell shows exactly the glyph of `code` in colour 3 on colour 0.
inline bool CellShows(const console_link::Pixels& pixels, int row, int column, std::uint8_t code) {
  return CellRows(pixels, row, column) == font::GlyphFor(code);
}

// The 40 characters a row shows; "?" for a cell that shows no glyph.
inline std::string RowText(const console_link::Pixels& pixels, int row) {
  std::string text;
  for (int column = 1; column <= 40; ++column) {
    const auto rows = CellRows(pixels, row, column);
    const auto code = rows ? font::CodeForGlyph(*rows) : std::nullopt;
    text += code ? static_cast<char>(*code) : '?';
  }
  return text;
}

// A row's text padded with blanks to the full 40 columns.
inline std::string Padded(std::string text) {
  text.resize(40, ' ');
  return text;
}

}  // namespace text_cells
