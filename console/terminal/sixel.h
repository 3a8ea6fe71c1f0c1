#pragma once

#include <string>

#include "console/terminal/image.h"

// Sixel pictures: six pixel rows to a band, four colour registers, run lengths.
namespace console::terminal {

// The whole picture as one sixel sequence, every pixel painted at a 1:1 aspect.
std::string EncodeSixel(const IndexedImage& image);

}  // namespace console::terminal
