/*
 * Encodes palette indices through libpng's simplified API: the pixel bytes go in unchanged and the
 * colour map gives them their colours.
 */
#include "console/common/png.h"

#include <png.h>

#include <array>

#include "console_link/palette.h"

namespace console::common {

std::optional<std::string> EncodeIndexedPng(int width, int height,
                                            std::span<const std::uint8_t> pixels) {
  std::array<png_byte, 12> colourMap;
  for (int colour = 0; colour < 4; ++colour) {
    colourMap[colour * 3] = console_link::kPalette[colour].r;
    colourMap[colour * 3 + 1] = console_link::kPalette[colour].g;
    colourMap[colour * 3 + 2] = console_link::kPalette[colour].b;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = 4;
  // The row stride passed below is 0, meaning tightly packed rows, so libpng reads width times
  // height bytes and would overrun a shorter span.
  if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return std::nullopt;
  // With a null buffer the first call only works out the size, which the second takes as its
  // capacity.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, colourMap.data()))
    return std::nullopt;
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, colourMap.data()))
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace console::common
