/*
 * Scales the screen by picking one source pixel for each output pixel, rounding down, which keeps
 * indexes below the source size.
 */
#include "console/terminal/image.h"

namespace console::terminal {

int SourceRow(int y, int height) {
  return y * console_link::kHeight / height;
}

IndexedImage ScaleNearest(const console_link::Pixels& pixels, int width, int height, int firstRow,
                          int endRow) {
  // The row range counts output rows, so a strip equals the same rows of the whole scaled picture.
  IndexedImage image{width, endRow - firstRow, {}};
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  std::vector<int> sourceColumn(width);
  for (int x = 0; x < width; ++x) sourceColumn[x] = x * console_link::kWidth / width;
  auto out = image.pixels.begin();
  for (int y = firstRow; y < endRow; ++y) {
    const auto& row = pixels[SourceRow(y, height)];
    for (int x = 0; x < width; ++x) *out++ = row[sourceColumn[x]];
  }
  return image;
}

}  // namespace console::terminal
