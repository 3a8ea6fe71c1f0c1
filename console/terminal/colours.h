#pragma once

#include <cstdint>
#include <string>

// How the four screen colours are asked of a terminal.
namespace console::terminal {

enum class ColourDepth { TrueColour, Indexed256, Indexed16 };
enum class Layer { Foreground, Background };

// The SGR parameters that select a screen colour, e.g. "38;2;85;255;255".
std::string ColourParameters(ColourDepth depth, Layer layer, std::uint8_t colour);

// The screen colour nearest to a packed 0xRRGGBB value.
std::uint8_t NearestColour(std::uint32_t rgb);

}  // namespace console::terminal
