/*
 * Plays the writer's output into a small terminal model and checks what ends up on its screen. One
 * model receives successive updates while another gets a full draw of the same grid, and the two
 * must look alike. Other cases look at the bytes themselves, to see which words are sent, or at
 * control characters that must not get through from a picture. The model keeps its cursor, colours
 * and cells between feeds, so updates must be fed in the order they were written.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/cell_picture.h"
#include "console/terminal/cell_writer.h"
#include "font/font.h"

namespace {

using namespace console::terminal;

// A small terminal that understands what the writer may send: cursor
// positioning, colour selection and UTF-8 text. Anything else is noted. Like
// many terminals, it moves the cursor two cells across after ☺.
class Replay {
 public:
  struct Shown {
    char32_t symbol = U' ';
    std::string foreground, background;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  // Each helper returns the index of the next unread byte. No partial sequence or character is
  // kept between calls, so a feed must contain whole ones.
  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1b) {
        i = ControlSequence(bytes, i);
      } else if (byte < 0x20 || byte == 0x7f) {
        stray.push_back(byte);
        ++i;
      } else {
        i = Character(bytes, i);
      }
    }
  }

  // The cell as it looks: a blank shows no foreground, a full block no background.
  Shown Look(int column, int row) const {
    // Cells that were never written count as blanks with no colour. Dropping the colour that
    // cannot be seen lets the writer leave out a colour change before a blank or a full block
    // without the comparison failing.
    auto found = cells.find({column, row});
    Shown shown = found == cells.end() ? Shown{} : found->second;
    if (shown.symbol == U' ') shown.foreground.clear();
    if (shown.symbol == U'█') shown.background.clear();
    return shown;
  }

  std::vector<char32_t> stray;  // control characters that were not part of a sequence

 private:
  // Collects digits and semicolons up to the final byte. An unknown or absent final byte is noted
  // as a stray escape, and the index returned may then lie past the end, which stops the loop in
  // Feed.
  std::size_t ControlSequence(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      stray.push_back(0x1b);
      return i + 1;
    }
    std::size_t end = i + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
      ++end;
    std::string parameters(bytes.substr(i + 2, end - i - 2));
    char final = end < bytes.size() ? bytes[end] : 0;
    if (final == 'H') {
      // Positions arrive as row;column counted from 1, and stoi stops at the semicolon: "3;4"
      // becomes row 2, column 3.
      row_ = std::stoi(parameters) - 1;
      column_ = std::stoi(parameters.substr(parameters.find(';') + 1)) - 1;
    } else if (final == 'm') {
      Colours(parameters);
    } else {
      stray.push_back(0x1b);
    }
    return end + 1;
  }

  // Only the 24-bit forms the tests ask for.
  void Colours(const std::string& parameters) {
    // Takes five fields at a time, so "38;2;1;2;3;48;2;4;5;6" splits after the 3 into a foreground
    // and a background. The first two digits and their semicolon are cut off, leaving "2;1;2;3"
    // for the first. The leading separator is skipped on each search but the first, or the same
    // semicolon would be found again.
    for (std::size_t at = 0; at < parameters.size();) {
      std::size_t end = at;
      for (int fields = 0; fields < 5 && end != std::string::npos; ++fields)
        end = parameters.find(';', end + (fields ? 1 : 0));
      std::string colour = parameters.substr(at, end == std::string::npos ? end : end - at);
      (colour.starts_with("38;2;") ? foreground_ : background_) = colour.substr(3);
      at = end == std::string::npos ? parameters.size() : end + 1;
    }
  }

  std::size_t Character(std::string_view bytes, std::size_t i) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: five, four or three for lengths of two,
    // three or four. For é, C3 gives 3, and 3 << 6 joined with 29 hex from A9 gives E9.
    char32_t symbol = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k)
      symbol = symbol << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    // Control codes 80 to 9F hex arrive as two ordinary-looking bytes, so they can be caught only
    // after decoding.
    if ((symbol >= 0x80 && symbol < 0xA0)) stray.push_back(symbol);
    cells[{column_, row_}] = {symbol, foreground_, background_};
    // The extra step puts the next symbol one cell too far right unless the writer sets the cursor
    // again after this one.
    column_ += symbol == U'☺' ? 2 : 1;
    return i + length;
  }

  std::map<std::pair<int, int>, Shown> cells;
  int column_ = 0, row_ = 0;
  std::string foreground_, background_;
};

// An ASSERT leaves only this helper, so after a difference the caller goes on with its next step.
void ExpectSameScreens(const Replay& a, const Replay& b, int columns, int rows) {
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      SCOPED_TRACE(testing::Message() << "cell " << column << "," << row);
      ASSERT_EQ(a.Look(column, row), b.Look(column, row));
    }
}

// Every cell of `grid` shows its symbol where the writer placed the grid.
void ExpectShowsSymbols(const Replay& replay, const CellGrid& grid, int column, int row) {
  for (int y = 0; y < grid.rows; ++y)
    for (int x = 0; x < grid.columns; ++x) {
      SCOPED_TRACE(testing::Message() << "grid cell " << x << "," << y);
      ASSERT_EQ(replay.Look(column + x, row + y).symbol, grid.At(x, y).symbol);
    }
}

// Without an earlier grid all cells are drawn at random; with one, about a quarter are redrawn,
// and some of those may get the same value again. The symbols mix blanks, blocks, multi-byte text
// and the one that moves the cursor twice.
CellGrid RandomGrid(std::mt19937& random, int columns, int rows, const CellGrid* from) {
  constexpr char32_t kSymbols[] = {U' ', U'▀', U'▌', U'█', U'a', U'é', U'☺'};
  CellGrid grid = from ? *from : CellGrid(columns, rows);
  for (Cell& cell : grid.cells) {
    if (from && random() % 4 != 0) continue;  // most cells stay as they were
    cell = {kSymbols[random() % std::size(kSymbols)], static_cast<std::uint8_t>(random() % 4),
            static_cast<std::uint8_t>(random() % 4)};
  }
  return grid;
}

TEST(TerminalWriter, RedrawingOnlyChangesEndsLikeAFullDraw) {
  for (Redraw redraw : {Redraw::Cells, Redraw::Words}) {
    SCOPED_TRACE(redraw == Redraw::Cells ? "cells" : "words");
    // A fixed seed gives the same grids on each run, so a failing frame can be reproduced.
    std::mt19937 random(1234);
    CellWriter writer(ColourDepth::TrueColour, 3, 2, redraw);
    Replay updated;
    // The first write has no earlier frame to compare with and must draw the whole grid. Later
    // writes depend on what this writer remembers, so one writer and one terminal serve all
    // frames.
    CellGrid grid = RandomGrid(random, 12, 5, nullptr);
    updated.Feed(writer.Write(grid));
    for (int frame = 0; frame < 20; ++frame) {
      SCOPED_TRACE(frame);
      grid = RandomGrid(random, 12, 5, &grid);
      updated.Feed(writer.Write(grid));
      Replay fresh;
      fresh.Feed(CellWriter(ColourDepth::TrueColour, 3, 2, redraw).Write(grid));
      // Checks the full draw against the grid first; otherwise two screens that were wrong in the
      // same way would pass.
      ExpectShowsSymbols(fresh, grid, 3, 2);
      // The grid covers columns 3 to 14 and rows 2 to 6. Comparing 16 x 8 cells also catches
      // output that strays outside it.
      ExpectSameScreens(updated, fresh, 16, 8);
    }
    EXPECT_EQ(writer.Write(grid), "") << "an unchanged grid sends nothing";
    EXPECT_TRUE(updated.stray.empty());
  }
}

CellGrid TextRow(std::u32string_view text) {
  CellGrid grid(static_cast<int>(text.size()), 1);
  for (std::size_t i = 0; i < text.size(); ++i) grid.cells[i].symbol = text[i];
  return grid;
}

// A reader of the bytes as text hears a word only where its letters come with
// nothing between them: each changed word goes out whole, a short blank
// between two goes out as a blank, and what did not change stays unsent.
TEST(TerminalWriter, TextFormWritesChangedWordsWhole) {
  struct Case {
    const char* label;
    std::u32string_view before, after;
    std::string_view sent;    // must be in the bytes as they are
    std::string_view unsent;  // must not be in them; empty: no such check
  };
  // In the first case "Comp" is already on the screen, so sending only changed cells would begin
  // at "osition" and split the word. In the fourth the row also grows from 10 to 14 cells.
  const Case cases[] = {
      {"letters at the start unchanged", U"  Compartments ", U"  Composition  ", "Composition", ""},
      {"a letter inside changed", U"its series", U"its serves", "serves", "its"},
      {"letters added at the end", U"unti         ", U"until the end", "until the end", ""},
      {"two changed words a blank apart", U"D. Compass", U"D: Composition", "D: Composition", ""},
      {"an unchanged word between changed ones", U"a Osmosis b", U"A Osmosis B", "A", "Osmosis"},
      {"a word moved by one cell", U"Fluids ", U" Fluids", "Fluids", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CellWriter writer(ColourDepth::TrueColour, 4, 1, Redraw::Words);
    Replay updated;
    updated.Feed(writer.Write(TextRow(c.before)));
    std::string bytes = writer.Write(TextRow(c.after));
    updated.Feed(bytes);
    EXPECT_NE(bytes.find(c.sent), std::string::npos) << bytes;
    // Searching for an empty string succeeds at position 0, so the check would fail if it were not
    // skipped.
    if (!c.unsent.empty()) {
      EXPECT_EQ(bytes.find(c.unsent), std::string::npos) << bytes;
    }
    Replay fresh;
    // This writer uses the default redraw mode: the choice of mode may change the bytes but not
    // the final screen.
    fresh.Feed(CellWriter(ColourDepth::TrueColour, 4, 1).Write(TextRow(c.after)));
    ExpectSameScreens(updated, fresh, 4 + static_cast<int>(c.after.size()), 2);
  }
}

TEST(TerminalWriter, SendsNoControlCharacterFromThePicture) {
  struct Case {
    const char* label;
    char32_t symbol;
    char32_t shown;
  };
  const Case cases[] = {
      {"escape itself", U'\x1b', U'\uFFFD'},
      {"eight-bit control sequence introducer", U'\x9b', U'\uFFFD'},
      {"bell", U'\a', U'\uFFFD'},
      {"delete", U'\x7f', U'\uFFFD'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CellGrid grid(3, 1);
    // The character sits between two blanks, so the writer meets it in the middle of a row.
    grid.At(1, 0).symbol = c.symbol;
    Replay replay;
    replay.Feed(CellWriter(ColourDepth::TrueColour, 0, 0).Write(grid));
    EXPECT_TRUE(replay.stray.empty());
    EXPECT_EQ(replay.Look(1, 0).symbol, c.shown);
  }
}

TEST(TerminalWriter, NameWithControlCodesReachesTheTerminalAsGlyphs) {
  console_link::Pixels pixels{};
  const unsigned char name[] = {'A', 'B', 27, 155, 'C'};
  // Draws the glyphs into text row 3, columns 10 to 14, in colour 3 on 0. The shift binds tighter
  // than the mask, so bit 7 is the leftmost pixel. The codes have to be recognised from their
  // shapes: 27 comes back as an arrow and not as an escape.
  for (int i = 0; i < 5; ++i) {
    const font::Glyph& glyph = font::GlyphFor(name[i]);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pixels[24 + y][(10 + i) * 8 + x] = (glyph[y] & 0x80 >> x) ? 3 : 0;
  }
  Replay replay;
  replay.Feed(CellWriter(ColourDepth::TrueColour, 0, 0).Write(TextCells(pixels)));
  EXPECT_TRUE(replay.stray.empty());
  std::u32string shown;
  for (int column = 10; column < 15; ++column) shown += replay.Look(column, 3).symbol;
  EXPECT_EQ(shown, U"AB←¢C");
}

TEST(TerminalWriter, EveryGlyphCharacterPassesUnchanged) {
  // The counter is an int because an 8-bit one would wrap to 0 and never reach 256.
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    char32_t symbol = font::ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(SafeSymbol(symbol), symbol);
  }
}

}  // namespace
