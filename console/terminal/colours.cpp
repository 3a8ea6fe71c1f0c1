/*
 * Turns palette indexes into SGR parameters for one of three colour depths, and packed RGB values
 * back into the nearest palette index.
 */
#include "console/terminal/colours.h"

#include <iterator>

#include "console_link/palette.h"

namespace console::terminal {
namespace {

// The 256-colour cube entries nearest the palette; the cube is fixed, unlike 0 to 15.
constexpr int kCube[std::size(console_link::kPalette)] = {16, 87, 203, 231};
// Black, bright cyan, bright red, bright white.
constexpr int kForeground16[std::size(console_link::kPalette)] = {30, 96, 91, 97};

}  // namespace

// The result has neither the introducer nor the final "m", so foreground and background can be
// joined with ";" in one sequence. `colour` indexes a table of the palette's size and must be
// below it.
std::string ColourParameters(ColourDepth depth, Layer layer, std::uint8_t colour) {
  bool background = layer == Layer::Background;
  switch (depth) {
    case ColourDepth::TrueColour: {
      const console_link::Rgb& rgb = console_link::kPalette[colour];
      return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb.r) + ";" +
             std::to_string(rgb.g) + ";" + std::to_string(rgb.b);
    }
    case ColourDepth::Indexed256:
      return std::string(background ? "48;5;" : "38;5;") + std::to_string(kCube[colour]);
    case ColourDepth::Indexed16:
      // Background codes lie 10 above the foreground ones: bright cyan is 96 in front, 106 behind.
      return std::to_string(kForeground16[colour] + (background ? 10 : 0));
  }
  return {};
}

std::uint8_t NearestColour(std::uint32_t rgb) {
  int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
      b = static_cast<int>(rgb & 0xFF);
  std::uint8_t best = 0;
  int bestDistance = 1 << 30;
  for (std::uint8_t colour = 0; colour < std::size(console_link::kPalette); ++colour) {
    int dr = r - console_link::kPalette[colour].r, dg = g - console_link::kPalette[colour].g,
        db = b - console_link::kPalette[colour].b;
    int distance = dr * dr + dg * dg + db * db;
    // Strictly less, so the lower index wins a tie. The starting distance exceeds the largest
    // between 8-bit colours, 3 * 255 * 255 = 195075.
    if (distance < bestDistance) {
      best = colour;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace console::terminal
