/*
 * Drives a 40 x 25 text screen that draws into a pixel buffer, then reads the characters back by
 * matching their glyphs. Tests set a position, print or edit a cell, and compare the rows, the
 * cursor and the counts of beeps and clears. Rows and columns start at 1, while pixels start at 0,
 * so a cell begins at 8 * (column - 1), 8 * (row - 1). Each test gets a fresh fixture, but cases
 * inside one test share its screen and must reset what they depend on.
 */
#include "services/drawing/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "text_cells.h"

namespace {

using services::drawing::TextScreen;
using text_cells::Padded;

class TextScreenTest : public testing::Test {
 protected:
  std::string RowText(int row) const { return text_cells::RowText(pixels_, row); }
  bool CellShows(int row, int column, std::uint8_t code) const {
    return text_cells::CellShows(pixels_, row, column, code);
  }

  void ExpectCursor(int row, int column) const {
    EXPECT_EQ(text_.row(), row);
    EXPECT_EQ(text_.column(), column);
  }

  console_link::Pixels pixels_{};
  int beeps_ = 0;
  int clears_ = 0;
  // Must stay below the pixels and counters: members are initialized in order of declaration, and
  // this one refers to all three. The callbacks only count, so a clear leaves the pixels as they
  // are.
  TextScreen text_{pixels_, {[this] { ++beeps_; }, [this] { ++clears_; }}};
};

const std::string kBlankRow(40, ' ');

TEST_F(TextScreenTest, CharactersWrapAfterColumn40) {
  // These 45 characters are longer than a row, so the text starts in place and breaks after 40,
  // leaving the cursor behind the five on row 2.
  const std::string text = "0123456789012345678901234567890123456789ABCDE";
  text_.Print(text);
  EXPECT_EQ(RowText(1), text.substr(0, 40));
  EXPECT_EQ(RowText(2), Padded("ABCDE"));
  ExpectCursor(2, 6);
}

TEST_F(TextScreenTest, TextThatDoesNotFitTheRestOfTheRowStartsANewRowUnlessLongerThanARow) {
  const std::string forty(40, 'F');
  const std::string fortyOne = std::string(6, 'A') + std::string(35, 'B');
  struct Case {
    const char* label;
    int column;
    std::string text;
    std::string row1;
    std::string row2;
    int row;
    int cursorColumn;
  };
  // From column 35 six cells are left: six characters fit and push the cursor to the next row,
  // while seven move down as a whole. Forty from column 2 also move, as only 39 cells are left.
  // Forty-one could fit no row, so six stay and 35 follow.
  const Case cases[] = {
      {"fills the rest of the row exactly", 35, "ABCDEF", std::string(34, ' ') + "ABCDEF",
       kBlankRow, 2, 1},
      {"one too many for the rest", 35, "ABCDEFG", kBlankRow, Padded("ABCDEFG"), 2, 8},
      {"a whole row's worth from column 2", 2, forty, kBlankRow, forty, 3, 1},
      {"longer than a row starts in place", 35, fortyOne, std::string(34, ' ') + "AAAAAA",
       Padded(std::string(35, 'B')), 2, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pixels_ = {};
    ASSERT_TRUE(text_.SetPosition(1, c.column));
    text_.Print(c.text);
    EXPECT_EQ(RowText(1), c.row1);
    EXPECT_EQ(RowText(2), c.row2);
    ExpectCursor(c.row, c.cursorColumn);
  }
}

TEST_F(TextScreenTest, EndOfLineFromTheLastTwoRowsScrollsRows1To24) {
  // Index 39 is column 40, the last cell of the row.
  const std::string row24X = Padded("ROW 24").replace(39, 1, "X");
  const std::string row25X = Padded("ROW 25").replace(39, 1, "X");
  struct Case {
    const char* label;
    int row;
    int column;
    std::string_view print;  // printed there; empty: an end of line instead
    // What rows 1, 23, 24 and 25 show afterwards.
    std::string rows[4];
  };
  // Leaving row 23 only moves the cursor to row 24. Leaving row 24 or 25 scrolls the first 24 rows
  // up and blanks row 24, while row 25 stays. An X printed in column 40 is drawn before the
  // scroll, so on row 24 it travels up to row 23 with its row.
  const Case cases[] = {
      {"from row 23",
       23,
       5,
       "",
       {Padded("ROW 1"), Padded("ROW 23"), Padded("ROW 24"), Padded("ROW 25")}},
      {"from row 24", 24, 5, "", {Padded("ROW 2"), Padded("ROW 24"), kBlankRow, Padded("ROW 25")}},
      {"from row 25", 25, 5, "", {Padded("ROW 2"), Padded("ROW 24"), kBlankRow, Padded("ROW 25")}},
      {"printing past the end of row 24",
       24,
       40,
       "X",
       {Padded("ROW 2"), row24X, kBlankRow, Padded("ROW 25")}},
      {"printing past the end of row 25",
       25,
       40,
       "X",
       {Padded("ROW 2"), Padded("ROW 24"), kBlankRow, row25X}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pixels_ = {};
    // The labels are too short to reach column 40, so filling rows 24 and 25 does not cause a
    // scroll.
    for (int row = 1; row <= 25; ++row) {
      ASSERT_TRUE(text_.SetPosition(row, 1));
      text_.Print("ROW " + std::to_string(row));
    }
    ASSERT_TRUE(text_.SetPosition(c.row, c.column));
    if (c.print.empty()) {
      text_.EndOfLine();
    } else {
      text_.Print(c.print);
    }
    // All five cases end here, even those that began on row 25: an end of line does not lead into
    // the bottom row.
    ExpectCursor(24, 1);
    EXPECT_EQ(RowText(1), c.rows[0]);
    EXPECT_EQ(RowText(23), c.rows[1]);
    EXPECT_EQ(RowText(24), c.rows[2]);
    EXPECT_EQ(RowText(25), c.rows[3]);
  }
}

TEST_F(TextScreenTest, ControlCodesActInsteadOfBeingDrawn) {
  struct Case {
    const char* label;
    int row;
    int column;
    char code;
    int toRow;
    int toColumn;
    int beeps = 0;
    int clears = 0;
  };
  // Tab stops are columns 1, 9, 17, 25 and 33. From 12 the next is 17; from 33 it would be 41,
  // past the row, so the cursor goes to the start of the next one. Left and right cross row ends
  // but stop at the first and last cell, and up and down stop at the edges without scrolling.
  const Case cases[] = {
      {"beep", 5, 5, 7, 5, 5, 1},
      {"tab from column 1", 5, 1, 9, 5, 9},
      {"tab from a stop", 5, 9, 9, 5, 17},
      {"tab between stops", 5, 12, 9, 5, 17},
      {"tab from the last stop", 5, 33, 9, 6, 1},
      {"tab from column 40", 5, 40, 9, 6, 1},
      {"line feed", 5, 5, 10, 6, 1},
      {"carriage return", 5, 5, 13, 6, 1},
      {"home", 5, 5, 11, 1, 1},
      {"clear and home", 5, 5, 12, 1, 1, 0, 1},
      {"right", 5, 5, 28, 5, 6},
      {"right at the end of a row", 5, 40, 28, 6, 1},
      {"right in the last cell", 25, 40, 28, 25, 40},
      {"left", 5, 5, 29, 5, 4},
      {"left at the start of a row", 5, 1, 29, 4, 40},
      {"left in the first cell", 1, 1, 29, 1, 1},
      {"up", 5, 5, 30, 4, 5},
      {"up on row 1", 1, 5, 30, 1, 5},
      {"down", 5, 5, 31, 6, 5},
      {"down on row 25", 25, 5, 31, 25, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    beeps_ = clears_ = 0;
    ASSERT_TRUE(text_.SetPosition(c.row, c.column));
    // The snapshot holds for the clear code too, since clearing is left to the callback.
    const console_link::Pixels before = pixels_;
    text_.Print(std::string(1, c.code));
    ExpectCursor(c.toRow, c.toColumn);
    EXPECT_EQ(beeps_, c.beeps);
    EXPECT_EQ(clears_, c.clears);
    EXPECT_TRUE(pixels_ == before) << "a control code drew something";
  }
}

TEST_F(TextScreenTest, EveryOtherCodeIsDrawnAsItsGlyph) {
  const int codes[] = {0, 1, 6, 8, 14, 27, 32, 65, 127, 128, 219, 255};
  for (int code : codes) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(text_.SetPosition(5, 5));
    text_.InvertCell();  // so that even a blank glyph shows as a change
    // Building the string from a count and a character keeps code 0, which a C string would take
    // as its end.
    text_.Print(std::string(1, static_cast<char>(code)));
    EXPECT_TRUE(CellShows(5, 5, static_cast<std::uint8_t>(code)));
    ExpectCursor(5, 6);
  }
  EXPECT_EQ(beeps_ + clears_, 0);
}

TEST_F(TextScreenTest, PaintCellRepaintsTheWholeCellWithoutMoving) {
  ASSERT_TRUE(text_.SetPosition(2, 3));
  // Fills the target cell, x 16 to 23, and a neighbour on either side with colours 1 and 2. A
  // glyph uses only 0 and 3, so a pixel left unpainted makes the cell unreadable.
  for (int y = 8; y < 16; ++y) {
    for (int x = 8; x < 32; ++x) pixels_[y][x] = static_cast<std::uint8_t>(1 + (x + y) % 2);
  }
  text_.PaintCell('A');
  EXPECT_TRUE(CellShows(2, 3, 'A'));
  ExpectCursor(2, 3);
  // The two pixels checked touch the cell at its top left and bottom right, where painting one
  // column too wide would show.
  EXPECT_EQ(pixels_[8][15], 1 + (15 + 8) % 2) << "left neighbour kept";
  EXPECT_EQ(pixels_[15][24], 1 + (24 + 15) % 2) << "right neighbour kept";
}

TEST_F(TextScreenTest, InvertCellShowsThreeMinusEachColourOfTheCursorCell) {
  ASSERT_TRUE(text_.SetPosition(25, 40));
  for (int y = 192; y < 200; ++y) {
    // The last cell covers x 312 to 319, so the fill starts four pixels early, inside its
    // neighbour. There x % 4 must survive; in the cell 0, 1, 2, 3 become 3, 2, 1, 0.
    for (int x = 308; x < 320; ++x) pixels_[y][x] = static_cast<std::uint8_t>(x % 4);
  }
  const console_link::Pixels before = pixels_;
  text_.InvertCell();
  for (int y = 192; y < 200; ++y) {
    for (int x = 308; x < 320; ++x) {
      const int expected = x >= 312 ? 3 - x % 4 : x % 4;
      ASSERT_EQ(pixels_[y][x], expected) << x << "," << y;
    }
  }
  // Since 3 - (3 - c) is c, a second inversion restores the picture.
  text_.InvertCell();
  EXPECT_TRUE(pixels_ == before);
}

TEST_F(TextScreenTest, SetPositionRefusesCellsOutsideTheGrid) {
  struct Case {
    const char* label;
    int row;
    int column;
    bool accepted;
  };
  const Case cases[] = {
      {"row 0", 0, 1, false},
      {"row 26", 26, 1, false},
      {"column 0", 1, 0, false},
      {"column 41", 1, 41, false},
      {"bottom-right cell", 25, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts from a known cell, so that a refused position can be seen to leave the cursor at 7,
    // 8.
    ASSERT_TRUE(text_.SetPosition(7, 8));
    EXPECT_EQ(text_.SetPosition(c.row, c.column), c.accepted);
    ExpectCursor(c.accepted ? c.row : 7, c.accepted ? c.column : 8);
  }
}

}  // namespace
