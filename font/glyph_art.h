#pragma once

#include <istream>
#include <string>
#include <variant>

#include "font/glyph.h"

// The font's source format: 256 entries in code order, each a header line
// "0xNN label" followed by eight rows of eight '#' (lit) or '.' (unlit).
// Blank lines may separate entries.
namespace font {

struct GlyphArtError {
  int line = 0;  // 1-based; one past the last line when the text ends early
  std::string message;
};

std::variant<GlyphTable, GlyphArtError> ParseGlyphArt(std::istream& in);

}  // namespace font
