#pragma once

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

}  // namespace console::common
