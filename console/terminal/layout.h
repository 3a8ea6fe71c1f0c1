#pragma once

#include "console/common/screen_text.h"
#include "console/terminal/form.h"

// Where the picture goes on the terminal for each form of display.
namespace console::terminal {

// The terminal cells the half blocks take; the text-cell form takes one terminal
// cell per text cell.
inline constexpr int kHalfBlockColumns = 320, kHalfBlockRows = 100;

// Cells 0-based from the top left of the terminal.
struct CellArea {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
};

// A picture of `width` x `height` pixels with its top left corner at a cell.
struct PixelArea {
  int column = 0;
  int row = 0;
  int width = 0;
  int height = 0;
};

// The largest 4:3 picture that fits above the last row, centred; the last row
// stays free so that a picture never scrolls the screen.
PixelArea PlacePixels(WindowSize size, CellPixels cell);

// The grid of cells a character-cell form draws, centred.
CellArea PlaceCells(Form form, WindowSize size, CellPixels cell);

}  // namespace console::terminal
