#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console_link/protocol.h"
#include "console_link/text_grid.h"

// Reading text back off the picture, cell by cell.
namespace console::common {

// The code whose glyph the cell (row and column from 0) shows in colour 3 on
// colour 0, or nothing when the cell holds anything else.
std::optional<std::uint8_t> CellCode(const console_link::Pixels& pixels, int row, int column);

// The whole screen as 25 lines of 40 characters in UTF-8, each ended by a new
// line; a cell that is not exactly one glyph becomes U+FFFD.
std::string ScreenText(const console_link::Pixels& pixels);

// A cell of the text grid, row and column from 0.
struct Cell {
  int row = 0;
  int column = 0;
  friend bool operator==(Cell, Cell) = default;
};

// The screen as a screen reader gets it: the rows read as ScreenText reads
// them, but with a space for each cell that is not a glyph and no trailing
// spaces, and the block cursor of line input taken out of the text.
struct ScreenLines {
  std::array<std::string, console_link::kTextRows> rows;
  std::optional<Cell> cursor;
  friend bool operator==(const ScreenLines&, const ScreenLines&) = default;
};

// The cursor is the one cell that shows a glyph inverted (colour 0 on colour
// 3); its text is that glyph. Where several cells do, none is taken for it,
// and each reads as it shows.
ScreenLines ReadLines(const console_link::Pixels& pixels);

}  // namespace console::common
