#pragma once

#include <cstdint>
#include <vector>

#include "console_link/protocol.h"

// A picture in the four screen colours at any size, for the pixel encoders.
namespace console::terminal {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, top first; values 0 to 3

  std::uint8_t At(int x, int y) const { return pixels[y * width + x]; }
};

// The source row that output row `y` of a picture `height` rows high shows.
int SourceRow(int y, int height);

// Rows `firstRow` up to `endRow` of the screen scaled to `width` x `height` by
// nearest neighbour, so that no colour is blended.
IndexedImage ScaleNearest(const console_link::Pixels& pixels, int width, int height, int firstRow,
                          int endRow);

}  // namespace console::terminal
