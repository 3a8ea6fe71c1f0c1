#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/terminal/cell_picture.h"
#include "console/terminal/colours.h"

// Writes cell grids to the terminal: the first in full, each later one as only
// the cells that changed since the one before.
namespace console::terminal {

enum class Redraw {
  Cells,  // only the cells that changed
  // Each word (run of non-blank cells on a row) that changed, whole, so that
  // whoever reads the bytes as text finds no cursor move inside a word.
  Words,
};

class CellWriter {
 public:
  // The grid's top left corner goes to that terminal cell, counted from 0.
  CellWriter(ColourDepth depth, int column, int row, Redraw redraw = Redraw::Cells)
      : depth_(depth), column_(column), row_(row), redraw_(redraw) {}

  std::string Write(CellGrid grid);
  // The same for a grid of that shape whose cells `cellAt` gives, so that no
  // grid besides the one kept to compare with is needed.
  std::string Write(int columns, int rows, const std::function<Cell(int column, int row)>& cellAt);

 private:
  // Marks every cell of a word on the row for writing where one of them changed.
  void WidenToWords();

  ColourDepth depth_;
  int column_;
  int row_;
  Redraw redraw_;
  std::optional<CellGrid> last_;
  std::vector<Cell> rowCells_;   // the row being written
  std::vector<bool> rowWrites_;  // which of its cells to write
};

// The character a cell may put on the terminal: never a control character,
// whatever the picture holds.
char32_t SafeSymbol(char32_t symbol);

}  // namespace console::terminal
