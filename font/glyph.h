#pragma once

#include <array>
#include <cstdint>

namespace font {

// Eight rows, top first; bit 7 of a row is its leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

// One glyph for each of the 256 codes, in code order.
using GlyphTable = std::array<Glyph, 256>;

}  // namespace font
