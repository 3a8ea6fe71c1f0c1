#include "console/window/scale.h"

#include <algorithm>

#include "console_link/protocol.h"

namespace console::window {
namespace {

// The width of a 4:3 picture `height` rows high, to the nearest pixel.
int WidthFor(int height) {
  return (8 * height + 3) / 6;
}
int HeightFor(int width) {
  return (6 * width + 4) / 8;
}

Placement Centred(Size window, int width, int height) {
  return {(window.width - width) / 2, (window.height - height) / 2, width, height};
}

}  // namespace

Placement PicturePlacement(Size window) {
  int rows = window.height / console_link::kHeight;
  while (rows > 0 && WidthFor(rows * console_link::kHeight) > window.width) --rows;
  if (rows > 0)
    return Centred(window, WidthFor(rows * console_link::kHeight), rows * console_link::kHeight);
  if (WidthFor(window.height) <= window.width)
    return Centred(window, WidthFor(window.height), window.height);
  return Centred(window, window.width, HeightFor(window.width));
}

Size OpeningSize(Size usable) {
  constexpr Size kPreferred{960, 720};
  constexpr Size kSmallest{320, 240};
  if (usable.width <= 0 || usable.height <= 0) return kPreferred;
  // A tenth of the room is left for the window's frame and the desktop around it.
  int height =
      std::min({kPreferred.height, usable.height * 9 / 10, HeightFor(usable.width * 9 / 10)});
  height = std::max(height, kSmallest.height);
  return {WidthFor(height), height};
}

}  // namespace console::window
