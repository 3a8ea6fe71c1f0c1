#include "console/terminal/cell_writer.h"

#include <algorithm>

#include "console/common/utf8.h"

namespace console::terminal {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// Characters every terminal moves one cell across; after any other the cursor
// is placed again, in case the terminal takes it as two cells wide.
bool Narrow(char32_t symbol) {
  return (symbol >= 0x20 && symbol < 0x7F) || (symbol >= 0xA0 && symbol < 0x300) ||
         (symbol >= 0x2500 && symbol <= 0x259F) || (symbol >= 0x1FB00 && symbol <= 0x1FB3B);
}

// What a terminal shows for a blank or a full cell does not depend on one of its colours.
bool ShowsForeground(char32_t symbol) {
  return symbol != U' ';
}
bool ShowsBackground(char32_t symbol) {
  return symbol != U'█';
}

// What the terminal is known to hold while one grid is written.
struct Pen {
  int column = -1;  // -1: not known
  int row = -1;
  int foreground = -1;
  int background = -1;
};

void MoveTo(std::string& out, Pen& pen, int column, int row) {
  if (pen.column == column && pen.row == row) return;
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  pen.column = column;
  pen.row = row;
}

void SetColours(std::string& out, Pen& pen, ColourDepth depth, const Cell& cell) {
  std::string parameters;
  if (ShowsForeground(cell.symbol) && pen.foreground != cell.foreground) {
    parameters = ColourParameters(depth, Layer::Foreground, cell.foreground);
    pen.foreground = cell.foreground;
  }
  if (ShowsBackground(cell.symbol) && pen.background != cell.background) {
    if (!parameters.empty()) parameters += ";";
    parameters += ColourParameters(depth, Layer::Background, cell.background);
    pen.background = cell.background;
  }
  if (!parameters.empty()) out += "\x1b[" + parameters + "m";
}

void Put(std::string& out, Pen& pen, ColourDepth depth, const Cell& cell) {
  SetColours(out, pen, depth, cell);
  char32_t symbol = SafeSymbol(cell.symbol);
  console::common::AppendUtf8(out, symbol);
  pen.column = Narrow(symbol) ? pen.column + 1 : -1;
}

// Writes the cells of the row from the pen up to `column` where that takes no
// more bytes than moving over them, so that a blank between two words stays a
// blank in the bytes rather than a cursor move.
void Bridge(std::string& out, Pen& pen, ColourDepth depth, const std::vector<Cell>& cells, int left,
            int row, int column) {
  int from = pen.column - left;
  if (pen.row != row || from < 0 || from >= column) return;
  std::string move;
  Pen moved = pen;
  MoveTo(move, moved, left + column, row);
  std::string gap;
  Pen after = pen;
  for (int at = from; at < column && gap.size() <= move.size(); ++at)
    Put(gap, after, depth, cells[at]);
  if (after.column != left + column || gap.size() > move.size()) return;
  out += gap;
  pen = after;
}

}  // namespace

char32_t SafeSymbol(char32_t symbol) {
  bool control = symbol < 0x20 || (symbol >= 0x7F && symbol < 0xA0);
  bool invalid = (symbol >= 0xD800 && symbol < 0xE000) || symbol > 0x10FFFF;
  return control || invalid ? kReplacement : symbol;
}

std::string CellWriter::Write(CellGrid grid) {
  return Write(grid.columns, grid.rows, [&](int column, int row) { return grid.At(column, row); });
}

std::string CellWriter::Write(int columns, int rows,
                              const std::function<Cell(int column, int row)>& cellAt) {
  bool sameShape = last_ && last_->columns == columns && last_->rows == rows;
  if (!sameShape) last_.emplace(columns, rows);
  rowCells_.resize(columns);
  rowWrites_.resize(columns);
  std::string out;
  Pen pen;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      rowCells_[column] = cellAt(column, row);
      rowWrites_[column] = !sameShape || last_->At(column, row) != rowCells_[column];
    }
    if (redraw_ == Redraw::Words) WidenToWords();
    for (int column = 0; column < columns; ++column) {
      if (!rowWrites_[column]) continue;
      const Cell& cell = rowCells_[column];
      last_->At(column, row) = cell;
      if (redraw_ == Redraw::Words)
        Bridge(out, pen, depth_, rowCells_, column_, row_ + row, column);
      MoveTo(out, pen, column_ + column, row_ + row);
      Put(out, pen, depth_, cell);
    }
  }
  return out;
}

void CellWriter::WidenToWords() {
  int columns = static_cast<int>(rowCells_.size());
  for (int start = 0; start < columns;) {
    if (rowCells_[start].symbol == U' ') {
      ++start;
      continue;
    }
    int end = start;
    bool changed = false;
    for (; end < columns && rowCells_[end].symbol != U' '; ++end)
      changed = changed || rowWrites_[end];
    if (changed) std::fill(rowWrites_.begin() + start, rowWrites_.begin() + end, true);
    start = end;
  }
}

}  // namespace console::terminal
