#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "console/terminal/colours.h"
#include "console_link/protocol.h"
#include "console_link/text_grid.h"

// The screen drawn as a grid of terminal character cells.
namespace console::terminal {

struct Cell {
  char32_t symbol = U' ';
  std::uint8_t foreground = 3;  // screen colours 0 to 3
  std::uint8_t background = 0;
  friend bool operator==(Cell, Cell) = default;
};

struct CellGrid {
  int columns = 0;
  int rows = 0;
  std::vector<Cell> cells;  // row by row

  CellGrid(int columnCount, int rowCount)
      : columns(columnCount),
        rows(rowCount),
        cells(static_cast<std::size_t>(columnCount) * rowCount) {}
  Cell& At(int column, int row) { return cells[row * columns + column]; }
  const Cell& At(int column, int row) const { return cells[row * columns + column]; }
};

// 320 x 100 cells, each the upper half block with one pixel above the other: exact.
CellGrid HalfBlocks(const console_link::Pixels& pixels);
// Cell (`x`, `row`) of those.
Cell HalfBlockCell(const console_link::Pixels& pixels, int x, int row);

// A picture and its text cells, of one of the two kinds below: the cells of
// the next picture are read again only where its pixels differ from these.
struct TextCellsBefore {
  console_link::Pixels pixels{};
  CellGrid cells{console_link::kTextColumns, console_link::kTextRows};
};

// 40 x 25 cells, one per text cell of the screen. A cell that shows one glyph
// of the font in colour 3 on colour 0 becomes that glyph's character, so text
// stays text; any other cell becomes a quadrant block symbol.
CellGrid TextCells(const console_link::Pixels& pixels, const TextCellsBefore* before = nullptr);

// The text cells in ASCII only: a glyph of a character beyond ASCII becomes
// "?", and the other cells ASCII marks of the quadrants they light.
CellGrid AsciiTextCells(const console_link::Pixels& pixels,
                        const TextCellsBefore* before = nullptr);

// Rows `firstRow` up to `endRow` of `columns` x `rows` cells of the space and
// 2 x 3 sextant symbols, the screen spread over the whole grid. Each cell has
// two colours and a mask of six blocks, bit 0 the upper left, bit 1 the upper
// right, down to bit 5 the lower right; lit blocks show the foreground.
CellGrid Sextants(const console_link::Pixels& pixels, int columns, int rows, int firstRow,
                  int endRow);

// The symbol whose lit blocks are the mask's.
char32_t SextantSymbol(int mask);

// The screen rows, first and end, that cell row `cellRow` of `cellRows` shows.
std::pair<int, int> SextantSourceRows(int cellRow, int cellRows);

}  // namespace console::terminal
