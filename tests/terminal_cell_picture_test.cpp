/*
 * Checks how a 320 x 200 picture of four colours becomes a grid of terminal cells, as text cells,
 * half blocks or sextants. The helpers paint glyphs, rectangles, noise or single sextant cells
 * into a picture; a test then converts it and compares symbols and colours. Some tests compare
 * with fixed tables, others rebuild the pixels from the cells or set two ways of making the same
 * cells against each other. Pixels are indexed row first, but grid.At takes the column first.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "console/common/utf8.h"
#include "console/terminal/cell_picture.h"
#include "font/font.h"

namespace {

using console_link::Pixels;
using namespace console::terminal;

// Draws text the way the run-time prints it: glyphs in colour 3 on colour 0.
void DrawText(Pixels& pixels, int row, int column, std::string_view text) {
  // The code must be unsigned: as a signed char, \x81 would be negative instead of 129.
  for (unsigned char code : text) {
    const font::Glyph& glyph = font::GlyphFor(code);
    // The shift binds tighter than the &, so 0x80 >> x picks the bit of column x with the leftmost
    // pixel in the top bit: x = 2 tests 0x20.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        pixels[row * 8 + y][column * 8 + x] = (glyph[y] & 0x80 >> x) ? 3 : 0;
    // Nothing wraps or clips here, so the text must fit in what is left of the 40 columns.
    ++column;
  }
}

// Takes pixels, not cells, and does no clipping, so the rectangle must lie inside the picture.
void Fill(Pixels& pixels, int left, int top, int width, int height, std::uint8_t colour) {
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) pixels[y][x] = colour;
}

// Joins the symbols as UTF-8, so a row of cells can be compared with a plain string literal.
std::string RowSymbols(const CellGrid& grid, int row, int column, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c)
    console::common::AppendUtf8(text, grid.At(c, row).symbol);
  return text;
}

// The standard fixes the sequence of mt19937, so a seed gives the same picture on every platform
// and a failure can be repeated.
Pixels RandomPixels(std::uint32_t seed) {
  std::mt19937 random(seed);
  Pixels pixels;
  for (auto& row : pixels)
    for (auto& pixel : row) pixel = static_cast<std::uint8_t>(random() % 4);
  return pixels;
}

TEST(TerminalCells, TextCellsShowTextAsCharacters) {
  Pixels pixels{};
  DrawText(pixels, 22, 27, "Press S-Bar");
  Fill(pixels, 26 * 8, 22 * 8 - 4, 13 * 8, 1, 1);  // a box line above, inside the cells above
  DrawText(pixels, 5, 2, "Gr\x81n");               // code page 437: ü
  Fill(pixels, 0, 0, 8, 8, 3);
  CellGrid grid = TextCells(pixels);

  ASSERT_EQ(grid.columns, 40);
  ASSERT_EQ(grid.rows, 25);
  // Row 22 must come out as letters although a line runs close above it: that line is at y = 22 *
  // 8 - 4 = 172, which is the fifth pixel row of cell row 21.
  EXPECT_EQ(RowSymbols(grid, 22, 27, 11), "Press S-Bar");
  EXPECT_EQ(RowSymbols(grid, 5, 2, 4), "Grün");
  EXPECT_EQ(RowSymbols(grid, 0, 0, 1), "█") << "a white cell is the full block glyph";
  EXPECT_EQ(RowSymbols(grid, 21, 27, 2), "▄▄") << "the line is drawn with blocks";
  EXPECT_EQ(grid.At(27, 21).foreground, 1);
  // The range takes in column 32, the space between the words, so that blank cell must have the
  // text's colours too.
  for (int column = 27; column < 38; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(grid.At(column, 22).foreground, 3);
    EXPECT_EQ(grid.At(column, 22).background, 0);
  }
}

TEST(TerminalCells, TextCellsDrawOtherCellsWithQuadrants) {
  struct Case {
    const char* label;
    int left, top, width, height;  // filled inside the 8 x 8 cell
    std::uint8_t colour;
    char32_t symbol;
    std::uint8_t foreground, background;
  };
  // A quadrant need not be full to count: a one-pixel line gives it 4 of its 16 pixels, which is
  // enough, while the dot's 2 are not. In the last case white has 24 pixels and red 40, so red
  // becomes the background.
  const Case cases[] = {
      {"solid cyan", 0, 0, 8, 8, 1, U' ', 1, 1},
      {"left half red", 0, 0, 4, 8, 2, U'▌', 2, 0},
      {"one-pixel line along the bottom", 0, 7, 8, 1, 1, U'▄', 1, 0},
      {"one-pixel line down the right", 7, 0, 1, 8, 2, U'▐', 2, 0},
      {"small dot is not enough", 1, 1, 1, 2, 1, U' ', 0, 0},
      {"lower right corner", 4, 4, 4, 4, 1, U'▗', 1, 0},
      {"white on red, red the more", 0, 0, 8, 3, 3, U'▀', 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pixels pixels{};
    // White is painted over red, the other colours over black. Pixel 80 is the corner of cell 10
    // in both directions.
    Fill(pixels, 80, 80, 8, 8, c.colour == 3 ? 2 : 0);
    Fill(pixels, 80 + c.left, 80 + c.top, c.width, c.height, c.colour);
    // The cell is copied out because the grid is a temporary that ends with this statement.
    Cell cell = TextCells(pixels).At(10, 10);
    EXPECT_EQ(cell.symbol, c.symbol);
    // A space shows no foreground, so its value is left open.
    if (c.symbol != U' ') {
      EXPECT_EQ(cell.foreground, c.foreground);
    }
    EXPECT_EQ(cell.background, c.background);
  }
}

// The cells made from those of the picture before are the cells made afresh,
// whichever pixel of a cell changed, its corners too.
TEST(TerminalCells, TextCellsFromThoseBeforeAreTheCellsMadeAfresh) {
  // Holds a picture together with the cells made from it; the two must belong together, or cells
  // reused from it would be out of date.
  TextCellsBefore before;
  DrawText(before.pixels, 0, 0, "Keys: 9");
  DrawText(before.pixels, 24, 29, "Press a key");
  // The pixels fall in cells (1, 0), (6, 0) and (39, 24), so the first row and the very last cell
  // are both covered.
  const struct {
    const char* label;
    int x, y;
    std::uint8_t colour;
  } cases[] = {
      {"a corner's pixel at the top left", 8, 0, 1},
      {"the lower right pixel of a glyph", 6 * 8 + 7, 7, 3},
      {"the last pixel of the screen", 319, 199, 2},
  };
  for (bool ascii : {false, true}) {
    auto cells = [ascii](const Pixels& pixels, const TextCellsBefore* shown) {
      return ascii ? AsciiTextCells(pixels, shown) : TextCells(pixels, shown);
    };
    // Made anew for each form, since the cells of one form are no starting point for the other.
    // The null pointer asks for a conversion with no earlier picture.
    before.cells = cells(before.pixels, nullptr);
    Pixels next = before.pixels;
    // Writes columns 6 and 7: the 9 turns into a 1, and a cell that was blank becomes the 0.
    DrawText(next, 0, 6, "10");
    EXPECT_EQ(RowSymbols(cells(next, &before), 0, 0, 8), "Keys: 10");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      Pixels changed = before.pixels;
      changed[c.y][c.x] = c.colour;
      EXPECT_EQ(cells(changed, &before).cells, cells(changed, nullptr).cells);
    }
  }
}

// Turns the cells back into pixels and expects the very same picture, which shows that two pixels,
// one above the other, fit in a cell without loss.
TEST(TerminalCells, HalfBlocksKeepEveryPixel) {
  Pixels pixels = RandomPixels(1234);
  CellGrid grid = HalfBlocks(pixels);
  ASSERT_EQ(grid.columns, 320);
  ASSERT_EQ(grid.rows, 100);
  Pixels shown{};
  for (int row = 0; row < grid.rows; ++row) {
    for (int x = 0; x < grid.columns; ++x) {
      const Cell& cell = grid.At(x, row);
      ASSERT_TRUE(cell.symbol == U' ' || cell.symbol == U'▀');
      // The upper half block shows the foreground above and the background below; a space shows
      // the background in both halves.
      shown[2 * row][x] = cell.symbol == U' ' ? cell.background : cell.foreground;
      shown[2 * row + 1][x] = cell.background;
    }
  }
  EXPECT_EQ(shown, pixels);
}

TEST(TerminalCells, SextantsFollowTheColoursOfTheScreen) {
  Pixels pixels{};
  Fill(pixels, 0, 0, 160, 100, 1);
  Fill(pixels, 160, 0, 160, 100, 2);
  Fill(pixels, 0, 100, 320, 100, 3);
  // The last two arguments are the first row and the row after the last, so 0 and 45 ask for the
  // whole grid.
  CellGrid grid = Sextants(pixels, 121, 45, 0, 45);
  struct Case {
    const char* label;
    int column, row;
    std::uint8_t colour;
  };
  const Case cases[] = {
      {"upper left", 10, 5, 1}, {"upper right", 100, 20, 2}, {"lower", 60, 40, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Cell& cell = grid.At(c.column, c.row);
    EXPECT_EQ(cell.symbol, U' ');
    EXPECT_EQ(cell.background, c.colour);
  }
  // Column 60 of 121 covers pixels 158.7 to 161.3, so it straddles the colour change at 160.
  const Cell& edge = grid.At(60, 10);  // half cyan, half red
  EXPECT_TRUE(edge.symbol == U'▌' || edge.symbol == U'▐') << static_cast<int>(edge.symbol);
  EXPECT_NE(edge.foreground, edge.background);
  for (std::uint8_t colour : {edge.foreground, edge.background})
    EXPECT_TRUE(colour == 1 || colour == 2);
}

// Every symbol with the blocks it lights, as the character names give them:
// 1 and 2 the top row, 3 and 4 the middle, 5 and 6 the bottom.
struct SextantName {
  char32_t symbol;
  const char* lit;
};
// The code points from U+1FB00 on follow the masks upwards but leave out 135 and 246, which
// already exist as the left and right half blocks. Those two, the full block and the space stand
// at the end, so a symbol's place in the table is not its mask.
constexpr SextantName kSextantNames[] = {
    {U'\U0001FB00', "1"},
    {U'\U0001FB01', "2"},
    {U'\U0001FB02', "12"},
    {U'\U0001FB03', "3"},
    {U'\U0001FB04', "13"},
    {U'\U0001FB05', "23"},
    {U'\U0001FB06', "123"},
    {U'\U0001FB07', "4"},
    {U'\U0001FB08', "14"},
    {U'\U0001FB09', "24"},
    {U'\U0001FB0A', "124"},
    {U'\U0001FB0B', "34"},
    {U'\U0001FB0C', "134"},
    {U'\U0001FB0D', "234"},
    {U'\U0001FB0E', "1234"},
    {U'\U0001FB0F', "5"},
    {U'\U0001FB10', "15"},
    {U'\U0001FB11', "25"},
    {U'\U0001FB12', "125"},
    {U'\U0001FB13', "35"},
    {U'\U0001FB14', "235"},
    {U'\U0001FB15', "1235"},
    {U'\U0001FB16', "45"},
    {U'\U0001FB17', "145"},
    {U'\U0001FB18', "245"},
    {U'\U0001FB19', "1245"},
    {U'\U0001FB1A', "345"},
    {U'\U0001FB1B', "1345"},
    {U'\U0001FB1C', "2345"},
    {U'\U0001FB1D', "12345"},
    {U'\U0001FB1E', "6"},
    {U'\U0001FB1F', "16"},
    {U'\U0001FB20', "26"},
    {U'\U0001FB21', "126"},
    {U'\U0001FB22', "36"},
    {U'\U0001FB23', "136"},
    {U'\U0001FB24', "236"},
    {U'\U0001FB25', "1236"},
    {U'\U0001FB26', "46"},
    {U'\U0001FB27', "146"},
    {U'\U0001FB28', "1246"},
    {U'\U0001FB29', "346"},
    {U'\U0001FB2A', "1346"},
    {U'\U0001FB2B', "2346"},
    {U'\U0001FB2C', "12346"},
    {U'\U0001FB2D', "56"},
    {U'\U0001FB2E', "156"},
    {U'\U0001FB2F', "256"},
    {U'\U0001FB30', "1256"},
    {U'\U0001FB31', "356"},
    {U'\U0001FB32', "1356"},
    {U'\U0001FB33', "2356"},
    {U'\U0001FB34', "12356"},
    {U'\U0001FB35', "456"},
    {U'\U0001FB36', "1456"},
    {U'\U0001FB37', "2456"},
    {U'\U0001FB38', "12456"},
    {U'\U0001FB39', "3456"},
    {U'\U0001FB3A', "13456"},
    {U'\U0001FB3B', "23456"},
    {U'▌', "135"},
    {U'▐', "246"},
    {U'█', "123456"},
    {U' ', ""},
};

// Digit n sets bit n - 1: "135" gives 1 + 4 + 16 = 21, and the empty string gives 0.
int MaskOf(const char* lit) {
  int mask = 0;
  for (const char* digit = lit; *digit != '\0'; ++digit) mask |= 1 << (*digit - '1');
  return mask;
}

// Paints cell (5, 7) of a 40 x 25 grid, whose blocks are 4 x 2 or 3 pixels:
// the blocks of `mask` in `lit`, the others in `unlit`.
Pixels SextantCellPicture(int mask, std::uint8_t lit, std::uint8_t unlit) {
  Pixels pixels{};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Eight pixel rows split into bands of 3, 3 and 2. For y = 4 and x = 5 the block is 1 * 2 +
      // 1 = 3, which the table calls 4.
      int block = (y * 3 / 8) * 2 + x / 4;
      pixels[7 * 8 + y][5 * 8 + x] = (mask >> block & 1) ? lit : unlit;
    }
  return pixels;
}

TEST(TerminalCells, TheSextantTableHasTheSymbolOfEachMaskAndCellsTakeThemInTheirColours) {
  ASSERT_EQ(std::size(kSextantNames), 64u);
  for (const SextantName& name : kSextantNames) {
    int mask = MaskOf(name.lit);
    SCOPED_TRACE(mask);
    EXPECT_EQ(SextantSymbol(mask), name.symbol);
    // The lower colour is the background, whichever shows more blocks.
    Cell onBlack = Sextants(SextantCellPicture(mask, 3, 0), 40, 25, 7, 8).At(5, 0);
    // Only grid row 7 is made, so it is row 0 of the result. Cyan is the lower colour, so red
    // becomes the foreground and the symbol lights the blocks outside the mask: mask 21 gives the
    // symbol of 63 - 21 = 42.
    Cell onRed = Sextants(SextantCellPicture(mask, 1, 2), 40, 25, 7, 8).At(5, 0);
    // With no block lit or all of them the cell has one colour, and it comes out as a space with
    // that colour in both places, not as a full block.
    if (mask == 0 || mask == 63) {
      std::uint8_t colour = mask == 0 ? 0 : 3;
      EXPECT_EQ(onBlack, (Cell{U' ', colour, colour}));
      continue;
    }
    EXPECT_EQ(onBlack, (Cell{name.symbol, 3, 0}));
    EXPECT_EQ(onRed, (Cell{SextantSymbol(63 - mask), 2, 1}));
  }
}

TEST(TerminalCells, SextantRowsMatchTheSameAloneAsInTheWholeGrid) {
  Pixels pixels = RandomPixels(99);
  CellGrid whole = Sextants(pixels, 100, 40, 0, 40);
  // Rows 17 to 22 are made, since the end is not included; row 0 of the band is row 17 of the
  // whole grid.
  CellGrid band = Sextants(pixels, 100, 40, 17, 23);
  ASSERT_EQ(band.rows, 6);
  for (int row = 0; row < band.rows; ++row) {
    SCOPED_TRACE(row);
    for (int column = 0; column < band.columns; ++column)
      EXPECT_EQ(band.At(column, row), whole.At(column, 17 + row));
  }
}

}  // namespace
