/*
 * Checks where a picture is placed in a terminal window and how large it gets, for pixel graphics
 * and for the forms made of cells. Positions are in cells, and an odd space left over puts the
 * smaller half first.
 */
#include <gtest/gtest.h>

#include "console/terminal/layout.h"

namespace {

using namespace console::terminal;

TEST(TerminalLayout, PixelPicturesAreFourByThreeCentredAboveTheLastRow) {
  struct Case {
    const char* label;
    WindowSize size;
    CellPixels cell;
    int column, row, width, height;
  };
  // In the wide terminal 49 usable rows of 16 pixels make 784, so the width is 1045 and the height
  // 783. That takes 131 columns, and (200 - 131) / 2 gives column 34.
  const Case cases[] = {
      {"height bound", {80, 25, 0, 0}, {10, 20}, 8, 0, 640, 480},
      {"wide terminal", {200, 50, 0, 0}, {8, 16}, 34, 0, 1045, 783},
      {"width bound", {80, 60, 0, 0}, {8, 16}, 0, 14, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PixelArea area = PlacePixels(c.size, c.cell);
    EXPECT_EQ(area.column, c.column);
    EXPECT_EQ(area.row, c.row);
    EXPECT_EQ(area.width, c.width);
    EXPECT_EQ(area.height, c.height);
    // Rounds the lower edge up to whole cells, so a partly covered row counts as used.
    EXPECT_LE((area.row * c.cell.height + area.height + c.cell.height - 1) / c.cell.height,
              c.size.rows - 1)
        << "the last row stays free";
  }
}

TEST(TerminalLayout, CellFormsAreCentred) {
  struct Case {
    const char* label;
    Form form;
    WindowSize size;
    CellPixels cell;
    int column, row, columns, rows;
  };
  // Half blocks and text cells have a fixed size; sextants grow with the window and keep 4:3 in
  // pixels. For 50 rows of 20 pixels the height is 1000, the width 1333, hence 133 columns.
  const Case cases[] = {
      {"half blocks", Form::HalfBlocks, {330, 110, 0, 0}, {10, 20}, 5, 5, 320, 100},
      {"sextants, height bound", Form::Sextants, {160, 50, 0, 0}, {10, 20}, 13, 0, 133, 50},
      {"sextants, width bound", Form::Sextants, {170, 80, 0, 0}, {10, 20}, 0, 8, 170, 64},
      {"sextants, square cells", Form::Sextants, {200, 60, 0, 0}, {10, 10}, 60, 0, 80, 60},
      {"text cells", Form::TextCells, {80, 25, 0, 0}, {10, 20}, 20, 0, 40, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CellArea area = PlaceCells(c.form, c.size, c.cell);
    EXPECT_EQ(area.column, c.column);
    EXPECT_EQ(area.row, c.row);
    EXPECT_EQ(area.columns, c.columns);
    EXPECT_EQ(area.rows, c.rows);
  }
}

}  // namespace
