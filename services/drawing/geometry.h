#pragma once

#include <cstdint>

// The picture's colours, and its points: x from 0 at the left to 319, y from 0
// at the top to 199.
namespace services::drawing {

enum class Colour : std::uint8_t { Black = 0, LightCyan = 1, LightRed = 2, White = 3 };

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(Point, Point) = default;
};

}  // namespace services::drawing
