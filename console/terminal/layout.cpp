/*
 * Centres the picture in the window, measured in pixels or in character cells according to its
 * form.
 */
#include "console/terminal/layout.h"

#include <algorithm>
#include <cmath>

namespace console::terminal {
namespace {

CellArea Centred(WindowSize size, int columns, int rows) {
  return {(size.columns - columns) / 2, (size.rows - rows) / 2, columns, rows};
}

// The most cells of that pixel size that show a 4:3 picture at its shape.
CellArea FourByThree(WindowSize size, CellPixels cell) {
  // With cells of 8 x 16 this is 64 / 24, about 2.67 columns per row, so a window of 100 x 30 gets
  // 80 x 30 cells.
  double columnsPerRow = 4.0 * cell.height / (3.0 * cell.width);
  int columns = std::min(size.columns, static_cast<int>(size.rows * columnsPerRow));
  int rows = std::min(size.rows, static_cast<int>(std::lround(columns / columnsPerRow)));
  return Centred(size, columns, rows);
}

}  // namespace

PixelArea PlacePixels(WindowSize size, CellPixels cell) {
  int areaWidth = size.columns * cell.width;
  // The window's last row stays free, here and in the centring below; with a single row the
  // picture's size becomes 0.
  int areaHeight = (size.rows - 1) * cell.height;
  int width = std::max(0, std::min(areaWidth, areaHeight * 4 / 3));
  int height = width * 3 / 4;
  // Rounded up, so that a partly covered cell counts as used. Both cell sizes must be above 0.
  int usedColumns = (width + cell.width - 1) / cell.width;
  int usedRows = (height + cell.height - 1) / cell.height;
  return {(size.columns - usedColumns) / 2, (size.rows - 1 - usedRows) / 2, width, height};
}

CellArea PlaceCells(Form form, WindowSize size, CellPixels cell) {
  switch (form) {
    case Form::HalfBlocks:
      return Centred(size, kHalfBlockColumns, kHalfBlockRows);
    case Form::Sextants:
      return FourByThree(size, cell);
    case Form::TextCells:
    case Form::AsciiText:
      return Centred(size, console_link::kTextColumns, console_link::kTextRows);
    case Form::Kitty:
    case Form::Sixel:
    case Form::TooSmall:
      break;
  }
  // These forms get the whole window as their area.
  return {0, 0, size.columns, size.rows};
}

}  // namespace console::terminal
