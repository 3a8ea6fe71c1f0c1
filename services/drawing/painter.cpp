#include "services/drawing/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

namespace services::drawing {
namespace {

__extension__ using Wide = __int128;

// One axis of a line: where it starts, which way it goes (+1 or -1), how far,
// and how many pixels the screen has along it.
struct Axis {
  std::int64_t start;
  std::int64_t step;
  std::int64_t length;
  std::int64_t size;
};

Axis MakeAxis(int from, int to, int size) {
  return {from, to < from ? -1 : 1, std::abs(std::int64_t{to} - from), size};
}

// The step numbers 0 to `major.length` whose pixel lies on the screen along
// the major axis; the minor axis is checked pixel by pixel. This bounds the
// work by the screen size, however far off screen the ends are.
struct StepRange {
  std::int64_t first;
  std::int64_t last;
};

StepRange OnScreenSteps(const Axis& major) {
  // Step k is at start + step * k; solve 0 <= that <= size - 1 for k.
  std::int64_t low = major.step > 0 ? -major.start : major.start - (major.size - 1);
  std::int64_t high = major.step > 0 ? major.size - 1 - major.start : major.start;
  return {std::max<std::int64_t>(low, 0), std::min(high, major.length)};
}

}  // namespace

void Painter::Plot(int x, int y, Colour colour) {
  if (x < 0 || x >= console_link::kWidth || y < 0 || y >= console_link::kHeight) return;
  pixels_[y][x] = static_cast<std::uint8_t>(colour);
}

void Painter::Clear() {
  for (auto& row : pixels_) row.fill(0);
  pen_ = {console_link::kWidth / 2, console_link::kHeight / 2};
}

void Painter::Line(Point from, Point to, Colour colour) {
  pen_ = to;
  // Drawn from the end with the smaller x; with equal x, from `to`.
  const Point start = from.x < to.x ? from : to;
  const Point end = from.x < to.x ? to : from;
  const Axis x = MakeAxis(start.x, end.x, console_link::kWidth);
  const Axis y = MakeAxis(start.y, end.y, console_link::kHeight);
  const bool xMajor = x.length >= y.length;
  const Axis& major = xMajor ? x : y;
  const Axis& minor = xMajor ? y : x;

  const StepRange steps = OnScreenSteps(major);
  if (steps.first > steps.last) return;

  // The error-term rule moves the minor coordinate at step k to
  // floor((2 * minor * k + major) / (2 * major)) pixels from its start, which
  // lets the walk begin at the first step on screen with the same error term.
  // Products of two lengths need more than 64 bits for far-off ends.
  const std::int64_t m = minor.length;
  const std::int64_t n = major.length;
  const std::int64_t k0 = steps.first;
  const Wide wideMoved = n == 0 ? 0 : (2 * Wide{m} * k0 + n) / (2 * Wide{n});
  std::int64_t moved = static_cast<std::int64_t>(wideMoved);
  std::int64_t error =
      static_cast<std::int64_t>(2 * Wide{m} * (k0 + 1) - n - 2 * Wide{n} * wideMoved);
  for (std::int64_t k = k0; k <= steps.last; ++k) {
    const std::int64_t along = major.start + major.step * k;
    const std::int64_t across = minor.start + minor.step * moved;
    // The major coordinate is on screen; the minor one may not be.
    if (across >= 0 && across < minor.size) {
      const int a = static_cast<int>(along);
      const int b = static_cast<int>(across);
      Plot(xMajor ? a : b, xMajor ? b : a, colour);
    }
    if (error >= 0) {
      ++moved;
      error += 2 * (m - n);
    } else {
      error += 2 * m;
    }
  }
}

void Painter::LineFromPen(Point to, Colour colour) {
  Line(pen_, to, colour);
}

void Painter::FilledBox(Point corner, Point opposite, Colour colour) {
  pen_ = opposite;
  const int left = std::max(std::min(corner.x, opposite.x), 0);
  const int right = std::min(std::max(corner.x, opposite.x), console_link::kWidth - 1);
  const int top = std::max(std::min(corner.y, opposite.y), 0);
  const int bottom = std::min(std::max(corner.y, opposite.y), console_link::kHeight - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) Plot(x, y, colour);
  }
}

void Painter::Arc(Point centre, int radius, Colour colour, double startAngle, double endAngle) {
  pen_ = centre;
  const double rx = radius;
  const double ry = std::round(radius * 5.0 / 6.0);
  const auto pointAt = [&](double angle) {
    return Point{centre.x + static_cast<int>(std::lround(rx * std::cos(angle))),
                 centre.y - static_cast<int>(std::lround(ry * std::sin(angle)))};
  };

  // Counter-clockwise from start to end, through 0 when the end is the smaller angle.
  double span = endAngle - startAngle;
  if (span < 0) span += 2 * std::numbers::pi;
  // Steps short enough that neither coordinate moves by more than half a pixel
  // between samples, so neighbouring samples round to touching pixels: the curve
  // stays connected, and every pixel is the rounded point of an angle in range.
  const double reach = std::max({std::abs(rx), std::abs(ry), 1.0});
  const auto samples = static_cast<long>(std::ceil(span * 2 * reach));
  for (long i = 0; i < samples; ++i) {
    const Point p =
        pointAt(startAngle + span * static_cast<double>(i) / static_cast<double>(samples));
    Plot(p.x, p.y, colour);
  }
  const Point last = pointAt(endAngle);
  Plot(last.x, last.y, colour);
}

}  // namespace services::drawing
