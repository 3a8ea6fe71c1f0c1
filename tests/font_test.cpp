/*
 * Checks the 8x8 font and its code page by comparing patterns with one another, with the plain box
 * lines and with a few literal values. Small helpers turn an int code or a Unicode character into
 * a glyph, so that tests can loop over codes or name characters as they look. The last tests build
 * glyph art as a vector of lines, change single lines by index and hand the joined text to the
 * parser, which answers with either a table or an error that carries a line number.
 */
#include "font/font.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "font/glyph_art.h"

namespace {

using font::Glyph;

// Codes up to 255 need two digits, so the text is four characters long. BlankArt builds its
// headers from it too, so the form must stay one that the parser reads.
std::string Hex(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", code);
  return text;
}

// These codes share the empty pattern, so tests for distinct glyphs have to treat them apart.
bool IsBlankCode(int code) {
  return code == 0x00 || code == 0x20 || code == 0xFF;
}

// Takes an int so that callers can loop while code < 256; a std::uint8_t counter would wrap from
// 255 to 0 and never end the loop.
const Glyph& GlyphAt(int code) {
  return font::GlyphFor(static_cast<std::uint8_t>(code));
}

char32_t UnicodeAt(int code) {
  return font::ToUnicode(static_cast<std::uint8_t>(code));
}

// The character must have a code in the code page, as the optional is dereferenced directly.
const Glyph& GlyphOf(char32_t character) {
  return font::GlyphFor(*font::FromUnicode(character));
}

// Packs a pixel column into one number, top row in bit 7. Column 0 is the leftmost and sits in bit
// 7 of each row, so a column lit only at row 3 gives 0x10.
int Column(const Glyph& glyph, int column) {
  int bits = 0;
  for (std::uint8_t row : glyph) bits = bits << 1 | (row >> (7 - column) & 1);
  return bits;
}

TEST(Font, OnlyTheBlankCodesShareAPattern) {
  // The empty pattern starts out owned by 0x20, so any other code that is drawn empty is reported
  // as looking like it.
  std::map<Glyph, int> owner = {{Glyph{}, 0x20}};
  for (int code = 0; code < 256; ++code) {
    if (IsBlankCode(code)) continue;
    // emplace keeps an existing owner, so on a clash `first` still points at the earlier code and
    // the message can name both.
    auto [first, inserted] = owner.emplace(GlyphAt(code), code);
    EXPECT_TRUE(inserted) << Hex(code) << " looks like " << Hex(first->second);
  }
  EXPECT_EQ(font::GlyphFor(0x00), Glyph{});
  EXPECT_EQ(font::GlyphFor(0xFF), Glyph{});
}

TEST(Font, EveryGlyphIsRecognisedAsItsCode) {
  for (int code = 0; code < 256; ++code) {
    // A pattern cannot tell the blank codes apart, so an empty cell is read as a space.
    int expected = IsBlankCode(code) ? 0x20 : code;
    EXPECT_EQ(font::CodeForGlyph(GlyphAt(code)), expected) << Hex(code);
  }
  // A single lit pixel in the bottom right corner belongs to no code.
  EXPECT_EQ(font::CodeForGlyph(Glyph{0, 0, 0, 0, 0, 0, 0, 0x01}), std::nullopt);
}

TEST(Font, BlockHalvesTileTheFullBlock) {
  const Glyph& full = GlyphOf(U'█');
  EXPECT_EQ(full, Glyph({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  for (auto [one, other] : {std::pair{U'▀', U'▄'}, std::pair{U'▌', U'▐'}}) {
    for (int row = 0; row < 8; ++row) {
      // No shared pixel and none left out: together the two checks make each half the exact
      // complement of the other.
      EXPECT_EQ(GlyphOf(one)[row] & GlyphOf(other)[row], 0) << row;
      EXPECT_EQ(GlyphOf(one)[row] | GlyphOf(other)[row], full[row]) << row;
    }
  }
}

TEST(Font, ShadesGetDarker) {
  // Darkness is the number of lit pixels, at most 64 in a cell.
  auto lit = [](char32_t shade) {
    int count = 0;
    for (std::uint8_t row : GlyphOf(shade)) count += std::popcount(row);
    return count;
  };
  EXPECT_LT(lit(U'░'), lit(U'▒'));
  EXPECT_LT(lit(U'▒'), lit(U'▓'));
  EXPECT_LT(lit(U'▓'), lit(U'█'));
}

// Accented capitals must not pass for their small letters at a glance.
TEST(Font, AccentedCapitalsStandApartFromSmallLetters) {
  const std::pair<char32_t, char32_t> pairs[] = {
      {U'Ä', U'ä'}, {U'Ö', U'ö'}, {U'Ü', U'ü'}, {U'É', U'é'},
      {U'Ñ', U'ñ'}, {U'Å', U'å'}, {U'Ç', U'ç'},
  };
  for (auto [capital, small] : pairs) {
    int differing = 0;
    for (int row = 0; row < 8; ++row) {
      // XOR leaves the pixels that differ. The cast is needed because the operands are promoted to
      // int, while std::popcount takes unsigned types only.
      differing +=
          std::popcount(static_cast<unsigned>(GlyphOf(capital)[row] ^ GlyphOf(small)[row]));
    }
    EXPECT_GE(differing, 6) << Hex(font::FromUnicode(capital).value());
  }
}

// Arms of each box-drawing character, in the order left, right, up, down:
// '-' none, '1' single line, '2' double line. An arm must meet the cell edge
// exactly where the plain lines do, or frames drawn from them have gaps.
TEST(Font, BoxDrawingLinesMeetTheirNeighbours) {
  const struct {
    char32_t character;
    const char* arms;
  } cases[] = {
      {U'│', "--11"}, {U'┤', "1-11"}, {U'╡', "2-11"}, {U'╢', "1-22"}, {U'╖', "1--2"},
      {U'╕', "2--1"}, {U'╣', "2-22"}, {U'║', "--22"}, {U'╗', "2--2"}, {U'╝', "2-2-"},
      {U'╜', "1-2-"}, {U'╛', "2-1-"}, {U'┐', "1--1"}, {U'└', "-11-"}, {U'┴', "111-"},
      {U'┬', "11-1"}, {U'├', "-111"}, {U'─', "11--"}, {U'┼', "1111"}, {U'╞', "-211"},
      {U'╟', "-122"}, {U'╚', "-22-"}, {U'╔', "-2-2"}, {U'╩', "222-"}, {U'╦', "22-2"},
      {U'╠', "-222"}, {U'═', "22--"}, {U'╬', "2222"}, {U'╧', "221-"}, {U'╨', "112-"},
      {U'╤', "22-1"}, {U'╥', "11-2"}, {U'╙', "-12-"}, {U'╘', "-21-"}, {U'╒', "-2-1"},
      {U'╓', "-1-2"}, {U'╫', "1122"}, {U'╪', "2211"}, {U'┘', "1-1-"}, {U'┌', "-1-1"},
  };
  // Expected edge patterns, indexed by the number of lines in an arm: none, single, double. The
  // plain characters supply them, so the test holds wherever the font places its lines.
  const int across[3] = {0, Column(GlyphOf(U'─'), 0), Column(GlyphOf(U'═'), 0)};
  const int down[3] = {0, GlyphOf(U'│')[0], GlyphOf(U'║')[0]};
  // Were a plain line blank at the edge, or single and double alike, the comparisons below could
  // pass without telling the arms apart.
  ASSERT_NE(across[1], 0);
  ASSERT_NE(across[1], across[2]);
  ASSERT_NE(down[1], 0);
  ASSERT_NE(down[1], down[2]);
  auto line = [](char arm) { return arm == '-' ? 0 : arm - '0'; };
  for (const auto& box : cases) {
    const Glyph& glyph = GlyphOf(box.character);
    SCOPED_TRACE(Hex(font::FromUnicode(box.character).value()));
    // For '╡', "2-11", the left column must equal that of '═', the right column must be empty, and
    // the top and bottom rows must equal the top row of '│'.
    EXPECT_EQ(Column(glyph, 0), across[line(box.arms[0])]) << "left";
    EXPECT_EQ(Column(glyph, 7), across[line(box.arms[1])]) << "right";
    EXPECT_EQ(int{glyph[0]}, down[line(box.arms[2])]) << "up";
    EXPECT_EQ(int{glyph[7]}, down[line(box.arms[3])]) << "down";
  }
}

TEST(Cp437, EveryCodeRoundTripsThroughUnicode) {
  // Code 0 reads as a space, which converts back to 0x20, so it cannot make the round trip and the
  // loop starts at 1.
  EXPECT_EQ(font::ToUnicode(0x00), U' ');
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(font::FromUnicode(UnicodeAt(code)), code) << Hex(code);
  }
  // Stops before 0x7F, since code 127 is '⌂' and not the ASCII control character.
  for (int ascii = 0x20; ascii < 0x7F; ++ascii) EXPECT_EQ(UnicodeAt(ascii), char32_t(ascii));
}

TEST(Cp437, KnownCharacters) {
  const struct {
    char32_t character;
    int code;
  } cases[] = {
      {U'☺', 1},   {U'♪', 13},  {U'▼', 31},  {U' ', 32},  {U'~', 126}, {U'⌂', 127},
      {U'Ç', 128}, {U'ü', 129}, {U'é', 130}, {U'Ü', 154}, {U'ƒ', 159}, {U'░', 176},
      {U'═', 205}, {U'▀', 223}, {U'ß', 225}, {U'µ', 230}, {U'■', 254}, {U'\u00A0', 255},
  };
  for (const auto& known : cases) {
    EXPECT_EQ(font::FromUnicode(known.character), known.code) << known.code;
    EXPECT_EQ(UnicodeAt(known.code), known.character) << known.code;
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
  // A control character has no code even where its number is also a code: U+007F is refused
  // although 127 stands for '⌂'.
  for (char32_t character : {U'\n', U'\u007F', U'À', U'€', U'\U0001F600'}) {
    EXPECT_EQ(font::FromUnicode(character), std::nullopt) << static_cast<int>(character);
  }
}

// Glyph art for all 256 codes with every pixel unlit, one line per vector element.
std::vector<std::string> BlankArt() {
  std::vector<std::string> lines;
  for (int code = 0; code < 256; ++code) {
    lines.push_back(Hex(code) + " label");
    lines.insert(lines.end(), 8, "........");
  }
  return lines;
}

std::variant<font::GlyphTable, font::GlyphArtError> Parse(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  std::istringstream in(text);
  return font::ParseGlyphArt(in);
}

// An entry is nine lines, a header and eight rows, so the entry of code n begins at index 9 * n,
// here 585.
constexpr int kHeaderOfA = 9 * 0x41;  // index of the line "0x41 ..."

TEST(GlyphArt, ReadsRowsLeftPixelHighest) {
  auto lines = BlankArt();
  lines[kHeaderOfA] = "0x41";
  // The third row of the entry, so element 2 of the glyph. Pixels 0, 6 and 7 are lit, which sets
  // bits 7, 1 and 0: 0x83.
  lines[kHeaderOfA + 3] = "#.....##";
  // A blank line is allowed between entries. It goes in last, because it shifts the header and
  // rows that the indices above address.
  lines.insert(lines.begin() + kHeaderOfA, "");
  auto parsed = Parse(lines);
  ASSERT_TRUE(std::holds_alternative<font::GlyphTable>(parsed));
  EXPECT_EQ(std::get<font::GlyphTable>(parsed)[0x41], Glyph({0, 0, 0x83, 0, 0, 0, 0, 0}));
}

TEST(GlyphArt, RejectsMalformedArtAtTheFaultyLine) {
  const struct {
    const char* fault;
    void (*spoil)(std::vector<std::string>&);
    // Counts from 1, so it is the index of the spoilt line plus one. Art that ends early is
    // reported one past its last line: with 2295 lines left, at 2296.
    int line;
  } cases[] = {
      {"foreign pixel", [](auto& l) { l[kHeaderOfA + 2] = "...x...."; }, kHeaderOfA + 3},
      {"short row", [](auto& l) { l[kHeaderOfA + 8] = "......."; }, kHeaderOfA + 9},
      {"long row", [](auto& l) { l[kHeaderOfA + 1] = "........."; }, kHeaderOfA + 2},
      {"blank line in an entry", [](auto& l) { l[kHeaderOfA + 5] = ""; }, kHeaderOfA + 6},
      {"entry out of order", [](auto& l) { l[kHeaderOfA] = "0x42 B"; }, kHeaderOfA + 1},
      {"not a header", [](auto& l) { l[kHeaderOfA] = "A"; }, kHeaderOfA + 1},
      {"label not set apart", [](auto& l) { l[kHeaderOfA] = "0x41A"; }, kHeaderOfA + 1},
      {"ends between entries", [](auto& l) { l.resize(9 * 255); }, 9 * 255 + 1},
      {"ends inside an entry", [](auto& l) { l.resize(9 * 255 + 4); }, 9 * 255 + 5},
      {"extra entry", [](auto& l) { l.push_back("0x00"); }, 9 * 256 + 1},
  };
  for (const auto& bad : cases) {
    // Each fault is applied in place, so each case needs fresh art.
    auto lines = BlankArt();
    bad.spoil(lines);
    auto parsed = Parse(lines);
    ASSERT_TRUE(std::holds_alternative<font::GlyphArtError>(parsed)) << bad.fault;
    EXPECT_EQ(std::get<font::GlyphArtError>(parsed).line, bad.line) << bad.fault;
  }
}

}  // namespace
