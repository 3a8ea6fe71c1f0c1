#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "console_link/protocol.h"

namespace services::drawing {

// The pieces draw into the picture the console link shares.

// The 40 x 25 text grid over the picture: the cursor, printing with its fit,
// wrap and scroll rules, and the control codes.
class TextScreen {
 public:
  struct Actions {
    std::function<void()> beep;   // code 7
    std::function<void()> clear;  // code 12: clear the whole screen (pixels and pen)
  };

  TextScreen(console_link::Pixels& pixels, Actions actions)
      : pixels_(pixels), actions_(std::move(actions)) {}

  // False, leaving the cursor as it was, outside rows 1 to 25 or columns 1 to 40.
  bool SetPosition(int row, int column);
  void Home() { row_ = 1, column_ = 1; }
  // A text that does not fit on the rest of the row but has at most 40 characters
  // starts on a new row; longer ones wrap after column 40.
  void Print(std::string_view text);
  // Column 1 of the next row; from row 24 or 25, rows 1 to 24 scroll up and the cursor is on
  // row 24.
  void EndOfLine();
  // Paints one glyph over the whole cell at the cursor, in colour 3 on colour 0, without moving.
  void PaintCell(std::uint8_t code);
  // Shows each pixel of the cell at the cursor as 3 minus its colour; doing it twice undoes it.
  void InvertCell();

  int row() const { return row_; }
  int column() const { return column_; }

 private:
  void PutCharacter(std::uint8_t code);

  console_link::Pixels& pixels_;
  Actions actions_;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace services::drawing
