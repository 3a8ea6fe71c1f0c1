#pragma once

#include <cstdint>

// The screen's four colours as RGB: black, light cyan, light red and white.
namespace console_link {

struct Rgb {
  std::uint8_t r, g, b;
};
inline constexpr Rgb kPalette[4] = {
    {0x00, 0x00, 0x00}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0x55}, {0xFF, 0xFF, 0xFF}};

}  // namespace console_link
