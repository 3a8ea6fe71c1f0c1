#pragma once

#include "console_link/protocol.h"
#include "services/drawing/geometry.h"

namespace services::drawing {

// The pieces draw into the picture the console link shares.

// Draws lines, boxes and arcs into the picture, clipped to the screen, and
// keeps the pen position.
class Painter {
 public:
  explicit Painter(console_link::Pixels& pixels) : pixels_(pixels) {}

  // All pixels colour 0, pen at the middle of the screen.
  void Clear();
  // Both ends drawn; the pen ends at `to`.
  void Line(Point from, Point to, Colour colour);
  void LineFromPen(Point to, Colour colour);
  // Every pixel between the corners, both included; the pen ends at `opposite`.
  void FilledBox(Point corner, Point opposite, Colour colour);
  // Radii `radius` across and radius * 5 / 6 down, each rounded to nearest; runs
  // counter-clockwise from `startAngle` to `endAngle` (radians, 0 to 2 pi). Pen at the centre.
  void Arc(Point centre, int radius, Colour colour, double startAngle, double endAngle);

  Point pen() const { return pen_; }

 private:
  void Plot(int x, int y, Colour colour);

  console_link::Pixels& pixels_;
  Point pen_{160, 100};
};

}  // namespace services::drawing
