/*
 * Turns the font's text into a table of bit rows, or stops at the first error with its line
 * number. The variable row holds the parser's state: below 0 it wants a header, which HeaderCode
 * reads, and from 0 to 7 it wants that glyph row.
 */
#include "font/glyph_art.h"

#include <charconv>
#include <cstdio>

namespace font {
namespace {

std::string Hex(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", code);
  return text;
}

// The code a header line names, or -1 when the line is not a header.
int HeaderCode(const std::string& line) {
  if (line.size() < 4 || line[0] != '0' || line[1] != 'x') return -1;
  // "0x41" and "0x41 A" pass, but "0x41A" and "0x41 " with nothing after the space do not.
  if (line.size() > 4 && (line[4] != ' ' || line.size() == 5)) return -1;
  unsigned code = 0;
  auto [end, error] = std::from_chars(line.data() + 2, line.data() + 4, code, 16);
  if (error != std::errc() || end != line.data() + 4) return -1;
  return static_cast<int>(code);
}

}  // namespace

std::variant<GlyphTable, GlyphArtError> ParseGlyphArt(std::istream& in) {
  GlyphTable table{};
  std::string line;
  int number = 0;
  int code = 0;
  int row = -1;  // the row expected next, or -1 while a header is expected
  while (std::getline(in, line)) {
    ++number;
    if (row < 0) {
      // Blank lines are skipped only here, between entries; inside a glyph one fails the length
      // check.
      if (line.empty()) continue;
      if (code == 256) return GlyphArtError{number, "more than 256 entries"};
      int named = HeaderCode(line);
      if (named < 0) {
        return GlyphArtError{number, "expected the header \"" + Hex(code) + " label\""};
      }
      if (named != code) {
        return GlyphArtError{number, "expected entry " + Hex(code) + ", found " + Hex(named)};
      }
      row = 0;
      continue;
    }
    if (line.size() != 8) {
      return GlyphArtError{number, "a glyph row of " + Hex(code) + " must be 8 characters"};
    }
    std::uint8_t bits = 0;
    for (char pixel : line) {
      if (pixel != '#' && pixel != '.') {
        return GlyphArtError{number, "a glyph row may hold only '#' and '.'"};
      }
      // The first character ends up in bit 7, so "#......." gives 0x80 and "......##" gives 0x03.
      bits = static_cast<std::uint8_t>(bits << 1 | (pixel == '#' ? 1 : 0));
    }
    table[code][row] = bits;
    if (++row == 8) {
      row = -1;
      ++code;
    }
  }
  if (row >= 0) return GlyphArtError{number + 1, "the text ends inside entry " + Hex(code)};
  if (code < 256) return GlyphArtError{number + 1, "the text ends before entry " + Hex(code)};
  return table;
}

}  // namespace font
