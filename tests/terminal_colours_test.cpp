/*
 * Checks how the four screen colours are written as terminal colour parameters at each depth, and
 * which of them is nearest to a given RGB value. The 256-colour entries are also worked out here
 * from the palette itself, so a changed palette colour without a matching entry shows up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "console/terminal/colours.h"
#include "console_link/palette.h"

namespace console::terminal {
namespace {

TEST(TerminalColours, ParametersOfEachDepthAndLayer) {
  // 38 and 48 choose foreground and background, followed by 2 and the channels or by 5 and an
  // index. The 16-colour forms are single numbers: 30 and up, or 90 and 100 and up for the bright
  // ones.
  const struct {
    ColourDepth depth;
    Layer layer;
    std::uint8_t colour;
    const char* parameters;
  } cases[] = {
      {ColourDepth::TrueColour, Layer::Foreground, 1, "38;2;85;255;255"},
      {ColourDepth::TrueColour, Layer::Background, 2, "48;2;255;85;85"},
      {ColourDepth::TrueColour, Layer::Background, 0, "48;2;0;0;0"},
      {ColourDepth::Indexed256, Layer::Background, 3, "48;5;231"},
      {ColourDepth::Indexed16, Layer::Foreground, 0, "30"},
      {ColourDepth::Indexed16, Layer::Foreground, 1, "96"},
      {ColourDepth::Indexed16, Layer::Background, 2, "101"},
      {ColourDepth::Indexed16, Layer::Background, 3, "107"},
  };
  // The small integers are cast for the message because a uint8_t would print as a character.
  for (const auto& c : cases)
    EXPECT_EQ(ColourParameters(c.depth, c.layer, c.colour), c.parameters)
        << static_cast<int>(c.depth) << " " << static_cast<int>(c.layer) << " " << int{c.colour};
}

// The 256-colour cube's six levels a channel; its entry 16 + 36r + 6g + b.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// A tie keeps the lower level, as only a smaller distance replaces the best. 85 is 10 away from 95
// and 85 away from 0, so it gives level 1.
int NearestCubeLevel(int value) {
  int best = 0;
  for (int level = 1; level < 6; ++level)
    if (std::abs(kCubeLevels[level] - value) < std::abs(kCubeLevels[best] - value)) best = level;
  return best;
}

TEST(TerminalColours, EachCubeEntryIsTheNearestToItsColour) {
  for (std::uint8_t colour = 0; colour < std::size(console_link::kPalette); ++colour) {
    const console_link::Rgb& rgb = console_link::kPalette[colour];
    // Light cyan (85, 255, 255) has levels 1, 5 and 5, so its entry is 16 + 36 + 30 + 5 = 87.
    const int entry =
        16 + 36 * NearestCubeLevel(rgb.r) + 6 * NearestCubeLevel(rgb.g) + NearestCubeLevel(rgb.b);
    EXPECT_EQ(ColourParameters(ColourDepth::Indexed256, Layer::Foreground, colour),
              "38;5;" + std::to_string(entry))
        << int{colour};
  }
}

TEST(TerminalColours, NearestScreenColour) {
  // Pure blue is a close call: its squared distance is 65025 to black and 72250 to light cyan,
  // which agrees with the expected 0.
  const struct {
    const char* label;
    std::uint32_t rgb;
    std::uint8_t colour;
  } cases[] = {
      {"black", 0x000000, 0},     {"light cyan", 0x55FFFF, 1}, {"light red", 0xFF5555, 2},
      {"white", 0xFFFFFF, 3},     {"dark grey", 0x202020, 0},  {"pure cyan", 0x00FFFF, 1},
      {"pure red", 0xFF0000, 2},  {"pink", 0xFF8080, 2},       {"light grey", 0xC0C0C0, 3},
      {"pure blue", 0x0000FF, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(int{NearestColour(c.rgb)}, int{c.colour}) << c.label;
}

}  // namespace
}  // namespace console::terminal
