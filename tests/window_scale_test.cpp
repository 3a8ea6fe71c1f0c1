/*
 * Checks where the picture is placed in a window and how large the window opens. Worked examples
 * fix exact figures, and a sweep over many sizes checks the rules behind them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/window/scale.h"

namespace console::window {
namespace {

TEST(WindowScale, PictureIsPlacedByWholeRowHeights) {
  struct Case {
    const char* label;
    Size window;
    // Left, top, width, height. For 1920 x 1080, five pixels for each of 200 rows give a height of
    // 1000, 4:3 makes the width 1333, and half of the 587 left over is 293.
    Placement picture;
  } cases[] = {
      {"opening window, three rows a pixel", {960, 720}, {80, 60, 800, 600}},
      {"exactly six rows a pixel", {1600, 1200}, {0, 0, 1600, 1200}},
      {"full HD, held by the height", {1920, 1080}, {293, 40, 1333, 1000}},
      {"just one row a pixel", {267, 200}, {0, 0, 267, 200}},
      {"one pixel short of two rows", {532, 400}, {132, 100, 267, 200}},
      {"wide and low", {3000, 400}, {1233, 0, 533, 400}},
      {"narrow and tall, held by the width", {640, 1000}, {53, 300, 533, 400}},
      {"too low for one row a pixel", {400, 150}, {100, 0, 200, 150}},
      {"too narrow for one row a pixel", {100, 300}, {0, 112, 100, 75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PicturePlacement(c.window), c.picture);
  }
}

// Over a range of window sizes: the picture lies centred inside, is 4:3 to the
// pixel, has rows of one height where the window has room for them, and is the
// largest such picture.
TEST(WindowScale, EverySizeGetsTheLargestCentredPictureOfEqualRows) {
  // The uneven steps bring in odd sizes, where halving and rounding show.
  for (int width = 100; width <= 2000; width += 37) {
    for (int height = 100; height <= 1500; height += 23) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      Placement p = PicturePlacement({width, height});
      ASSERT_GE(p.x, 0);
      ASSERT_GE(p.y, 0);
      // An odd remainder cannot be split evenly, so the margins may differ by one pixel.
      EXPECT_LE(std::abs((width - p.x - p.width) - p.x), 1);
      EXPECT_LE(std::abs((height - p.y - p.height) - p.y), 1);
      EXPECT_LE(std::abs(3 * p.width - 4 * p.height), 2);
      // 267 is 200 x 4 / 3 rounded; in a smaller window the rows cannot all be whole pixels high.
      bool roomForWholeRows = height >= 200 && width >= 267;
      if (!roomForWholeRows) continue;
      EXPECT_EQ(p.height % 200, 0);
      int rows = p.height / 200 + 1;
      // The width is 4/3 of the height, rounded to nearest: 400 gives 3203 / 6 = 533.
      bool nextFits = rows * 200 <= height && (8 * rows * 200 + 3) / 6 <= width;
      EXPECT_FALSE(nextFits);
    }
  }
}

// A low or narrow screen gets nine tenths of its tighter side: 700 high gives 630, hence 840 wide.
// 320 x 240 is the least, even on a smaller screen.
TEST(WindowScale, OpeningSizeFitsTheDesktop) {
  struct Case {
    const char* label;
    Size usable;
    Size opening;
  } cases[] = {
      {"room to spare", {1920, 1050}, {960, 720}}, {"just room", {1067, 800}, {960, 720}},
      {"a low screen", {1366, 700}, {840, 630}},   {"a narrow screen", {800, 1200}, {720, 540}},
      {"a tiny screen", {300, 200}, {320, 240}},   {"display size unknown", {0, 0}, {960, 720}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(OpeningSize(c.usable), c.opening);
  }
}

}  // namespace
}  // namespace console::window
