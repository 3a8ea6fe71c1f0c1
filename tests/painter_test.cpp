#include "services/drawing/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using services::drawing::Colour;
using services::drawing::Painter;
using services::drawing::Point;

// (x, y)
using Pixel = std::pair<int, int>;
using Pixels = std::set<Pixel>;

constexpr double kPi = std::numbers::pi;

bool OnScreen(Pixel p) {
  return p.first >= 0 && p.first < console_link::kWidth && p.second >= 0 &&
         p.second < console_link::kHeight;
}

// The line rule walked one step at a time with no screen to stop it: the
// unclipped line that the clipped one must match.
Pixels WalkLine(Point from, Point to) {
  const Point start = from.x < to.x ? from : to;
  const Point end = from.x < to.x ? to : from;
  const long dx = std::abs(long{end.x} - start.x);
  const long dy = std::abs(long{end.y} - start.y);
  const int sx = end.x < start.x ? -1 : 1;
  const int sy = end.y < start.y ? -1 : 1;
  const bool xMajor = dx >= dy;
  const long major = xMajor ? dx : dy;
  const long minor = xMajor ? dy : dx;
  int x = start.x;
  int y = start.y;
  Pixels lit{{x, y}};
  long e = 2 * minor - major;
  for (long step = 0; step < major; ++step) {
    if (e >= 0) {
      (xMajor ? y : x) += xMajor ? sy : sx;
      e += 2 * (minor - major);
    } else {
      e += 2 * minor;
    }
    (xMajor ? x : y) += xMajor ? sx : sy;
    lit.insert({x, y});
  }
  return lit;
}

Pixels OnScreenPart(const Pixels& all) {
  Pixels part;
  std::copy_if(all.begin(), all.end(), std::inserter(part, part.end()), OnScreen);
  return part;
}

class PainterTest : public testing::Test {
 protected:
  Pixels Lit() const {
    Pixels lit;
    for (int y = 0; y < console_link::kHeight; ++y) {
      for (int x = 0; x < console_link::kWidth; ++x) {
        if (pixels_[y][x] != 0) lit.insert({x, y});
      }
    }
    return lit;
  }

  Pixels LineAlone(Point from, Point to) {
    painter_.Clear();
    painter_.Line(from, to, Colour::White);
    return Lit();
  }

  console_link::Pixels pixels_{};
  Painter painter_{pixels_};
};

struct LineCase {
  const char* label;
  Point from;
  Point to;
  std::vector<Pixel> lit;
  std::vector<Pixel> unlit;
  // When set, `lit` is the whole line.
  bool exact = false;
};

TEST_F(PainterTest, LinesFollowTheErrorTermFromTheLeftEnd) {
  const LineCase cases[] = {
      {"flask diagonal: ties move x",
       {30, 20},
       {60, 60},
       {{30, 20}, {32, 22}, {35, 26}, {59, 58}, {60, 60}},
       {{31, 22}, {34, 26}, {58, 58}}},
      {"flask diagonal given right end first",
       {60, 60},
       {30, 20},
       {{30, 20}, {32, 22}, {35, 26}, {59, 58}, {60, 60}},
       {{31, 22}, {34, 26}, {58, 58}}},
      {"upper band stroke", {44, 21}, {59, 39}, {{44, 21}, {47, 24}, {59, 39}}, {{46, 24}}},
      {"lower band stroke", {21, 48}, {42, 76}, {{21, 48}, {23, 50}, {42, 76}}, {{22, 50}}},
      {"shallow", {0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}, {}, true},
      {"shallow rising",
       {0, 10},
       {5, 8},
       {{0, 10}, {1, 10}, {2, 9}, {3, 9}, {4, 8}, {5, 8}},
       {},
       true},
      {"steep rising", {0, 5}, {2, 0}, {{0, 5}, {0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}}, {}, true},
      {"midway tie, from the left", {0, 0}, {2, 1}, {{0, 0}, {1, 1}, {2, 1}}, {}, true},
      {"midway tie, given right end first", {2, 1}, {0, 0}, {{0, 0}, {1, 1}, {2, 1}}, {}, true},
      {"equal axes go diagonally",
       {10, 10},
       {13, 13},
       {{10, 10}, {11, 11}, {12, 12}, {13, 13}},
       {},
       true},
      {"vertical upwards", {7, 3}, {7, 0}, {{7, 0}, {7, 1}, {7, 2}, {7, 3}}, {}, true},
      {"single point", {5, 5}, {5, 5}, {{5, 5}}, {}, true},
      {"last column and row", {319, 0}, {319, 199}, {{319, 0}, {319, 100}, {319, 199}}, {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Pixels lit = LineAlone(c.from, c.to);
    if (c.exact) {
      EXPECT_EQ(lit, Pixels(c.lit.begin(), c.lit.end()));
    }
    for (Pixel p : c.lit) EXPECT_TRUE(lit.contains(p)) << p.first << "," << p.second;
    for (Pixel p : c.unlit) EXPECT_FALSE(lit.contains(p)) << p.first << "," << p.second;
  }
}

TEST_F(PainterTest, SwappedEndsLightTheSamePixels) {
  // Both orders start at the end with the smaller x; with equal x the line is
  // vertical and its pixels do not depend on the direction.
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> x(-100, 420);
  std::uniform_int_distribution<int> y(-100, 300);
  for (int i = 0; i < 100; ++i) {
    const Point p{x(random), y(random)};
    const Point q{x(random), y(random)};
    SCOPED_TRACE(testing::Message()
                 << "(" << p.x << "," << p.y << ")-(" << q.x << "," << q.y << ")");
    EXPECT_EQ(LineAlone(p, q), LineAlone(q, p));
  }
}

TEST_F(PainterTest, ClippedLineIsTheOnScreenPartOfTheWholeLine) {
  struct Case {
    const char* label;
    Point from;
    Point to;
  };
  const Case crossing[] = {
      {"shallow, left edge to right edge", {-50, 30}, {400, 170}},
      {"steep, top edge to bottom edge", {100, -300}, {180, 500}},
      {"cuts the bottom-left corner", {-20, 170}, {30, 220}},
      {"far ends", {-30000, -15000}, {30000, 15003}},
      {"rising, far ends", {-7000, 4396}, {9000, -5204}},
  };
  for (const Case& c : crossing) {
    SCOPED_TRACE(c.label);
    const Pixels expected = OnScreenPart(WalkLine(c.from, c.to));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(LineAlone(c.from, c.to), expected);
  }

  std::mt19937 random(99);
  std::uniform_int_distribution<int> x(-2000, 2320);
  std::uniform_int_distribution<int> y(-2000, 2200);
  for (int i = 0; i < 100; ++i) {
    const Point p{x(random), y(random)};
    const Point q{x(random), y(random)};
    SCOPED_TRACE(testing::Message()
                 << "(" << p.x << "," << p.y << ")-(" << q.x << "," << q.y << ")");
    EXPECT_EQ(LineAlone(p, q), OnScreenPart(WalkLine(p, q)));
  }
}

TEST_F(PainterTest, LinesBetweenTheExtremesOfIntStillCrossTheScreen) {
  Pixels diagonal;
  for (int i = 0; i < console_link::kHeight; ++i) diagonal.insert({i, i});
  EXPECT_EQ(LineAlone({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}), diagonal);

  // Rises one pixel half-way along, which is x = 0.
  Pixels rowOne;
  for (int i = 0; i < console_link::kWidth; ++i) rowOne.insert({i, 1});
  EXPECT_EQ(LineAlone({INT_MIN, 0}, {INT_MAX, 1}), rowOne);
}

TEST_F(PainterTest, FilledBoxCoversBothCornersInAnyOrderClipped) {
  struct Box {
    const char* label;
    Point corner;
    Point opposite;
    bool empty;
    int left, top, right, bottom;
  };
  const Box boxes[] = {
      {"top-left first", {10, 20}, {15, 22}, false, 10, 20, 15, 22},
      {"bottom-right first", {15, 22}, {10, 20}, false, 10, 20, 15, 22},
      {"other diagonal", {15, 20}, {10, 22}, false, 10, 20, 15, 22},
      {"one pixel", {5, 5}, {5, 5}, false, 5, 5, 5, 5},
      {"over the bottom-left edges", {-10, 190}, {5, 250}, false, 0, 190, 5, 199},
      {"whole screen and more", {-1, -1}, {320, 200}, false, 0, 0, 319, 199},
      {"wholly off screen", {400, 10}, {500, 20}, true, 0, 0, 0, 0},
  };
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.label);
    painter_.Clear();
    painter_.FilledBox(b.corner, b.opposite, Colour::LightRed);
    EXPECT_EQ(painter_.pen(), b.opposite);
    for (int y = 0; y < console_link::kHeight; ++y) {
      for (int x = 0; x < console_link::kWidth; ++x) {
        const bool inside = !b.empty && x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
        ASSERT_EQ(pixels_[y][x], inside ? 2 : 0) << x << "," << y;
      }
    }
  }
}

// Every lit pixel reaches `from` through lit neighbours, diagonals included.
bool Connected(const Pixels& lit, Pixel from) {
  Pixels seen{from};
  std::vector<Pixel> pending{from};
  while (!pending.empty()) {
    const Pixel p = pending.back();
    pending.pop_back();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const Pixel n{p.first + dx, p.second + dy};
        if (lit.contains(n) && seen.insert(n).second) pending.push_back(n);
      }
    }
  }
  return seen == lit;
}

TEST_F(PainterTest, ArcRunsCounterClockwiseBetweenItsEndPoints) {
  struct ArcCase {
    const char* label;
    Point centre;
    int radius;
    double start;
    double end;
    Pixel first;
    Pixel last;
    // The lit pixels fill exactly these bounds.
    int left, top, right, bottom;
  };
  const ArcCase arcs[] = {
      {"flask bottom, through 0", {40, 60}, 20, 3.2, 0.01, {20, 61}, {60, 60}, 20, 60, 60, 77},
      {"first quarter", {100, 100}, 30, 0, kPi / 2, {130, 100}, {100, 75}, 100, 75, 130, 100},
      {"right half, through 0",
       {100, 100},
       30,
       3 * kPi / 2,
       kPi / 2,
       {100, 125},
       {100, 75},
       100,
       75,
       130,
       125},
      {"left half", {100, 100}, 30, kPi / 2, 3 * kPi / 2, {100, 75}, {100, 125}, 70, 75, 100, 125},
      {"whole ellipse about the corner, clipped",
       {0, 0},
       20,
       0,
       2 * kPi,
       {20, 0},
       {20, 0},
       0,
       0,
       20,
       17},
  };
  for (const ArcCase& a : arcs) {
    SCOPED_TRACE(a.label);
    painter_.Clear();
    painter_.Arc(a.centre, a.radius, Colour::White, a.start, a.end);
    EXPECT_EQ(painter_.pen(), a.centre);
    const Pixels lit = Lit();
    ASSERT_TRUE(lit.contains(a.first));
    ASSERT_TRUE(lit.contains(a.last));
    EXPECT_TRUE(Connected(lit, a.first));

    auto [left, right] = std::minmax_element(lit.begin(), lit.end());
    auto [top, bottom] = std::minmax_element(lit.begin(), lit.end(),
                                             [](Pixel p, Pixel q) { return p.second < q.second; });
    EXPECT_EQ(left->first, a.left);
    EXPECT_EQ(right->first, a.right);
    EXPECT_EQ(top->second, a.top);
    EXPECT_EQ(bottom->second, a.bottom);

    const double rx = a.radius;
    const double ry = std::round(a.radius * 5.0 / 6.0);
    for (Pixel p : lit) {
      const double dx = (p.first - a.centre.x) / rx;
      const double dy = (p.second - a.centre.y) / ry;
      EXPECT_NEAR(std::hypot(dx, dy), 1.0, 1.0 / ry) << p.first << "," << p.second;
    }
  }
}

TEST_F(PainterTest, PenFollowsTheLastOperation) {
  painter_.Line({30, 40}, {10, 5}, Colour::White);
  EXPECT_EQ(painter_.pen(), (Point{10, 5}));

  const Pixels before = Lit();
  painter_.LineFromPen({50, 5}, Colour::White);
  EXPECT_EQ(painter_.pen(), (Point{50, 5}));
  Pixels expected = before;
  for (int x = 10; x <= 50; ++x) expected.insert({x, 5});
  EXPECT_EQ(Lit(), expected);

  painter_.Arc({70, 80}, 10, Colour::White, 0, 1);
  EXPECT_EQ(painter_.pen(), (Point{70, 80}));

  painter_.Clear();
  EXPECT_EQ(painter_.pen(), (Point{160, 100}));
  EXPECT_TRUE(Lit().empty());
}

}  // namespace
