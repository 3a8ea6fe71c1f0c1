#pragma once

// The forms the picture can take on a terminal, and the sizes that choose and
// place them: the window's and one character cell's.
namespace console::terminal {

struct CellPixels {
  int width = 0;
  int height = 0;
  friend bool operator==(CellPixels, CellPixels) = default;
};

struct WindowSize {
  int columns = 0;
  int rows = 0;
  int xPixels = 0;  // of the whole text area; 0 where the terminal does not say
  int yPixels = 0;
  friend bool operator==(WindowSize, WindowSize) = default;
};

enum class Form {
  Kitty,       // pixels, as PNG pictures of the graphics protocol
  Sixel,       // pixels, as sixel pictures
  HalfBlocks,  // one cell per two pixels, exact
  Sextants,    // block symbols of 2 x 3 after scaling
  TextCells,   // one cell per text cell: glyphs as characters, the rest as quadrant blocks
  AsciiText,   // the text cells in ASCII only, for a locale that is not UTF-8
  TooSmall,    // a notice to enlarge the window
};

}  // namespace console::terminal
