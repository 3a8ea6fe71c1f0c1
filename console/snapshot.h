#pragma once

#include <string>

#include "console/link/protocol.h"
#include "console/script.h"

namespace console {

// The screen's four colours as RGB.
struct Rgb {
  std::uint8_t r, g, b;
};
inline constexpr Rgb kPalette[4] = {
    {0x00, 0x00, 0x00}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0x55}, {0xFF, 0xFF, 0xFF}};

// Writes the screen to a file; the errno value on failure, else 0.
int WriteSnapshot(const link::Pixels& pixels, const std::string& file, SnapshotFormat format);

// An indexed PNG of the picture in the four colours, in memory.
std::string EncodePng(const link::Pixels& pixels);

}  // namespace console
