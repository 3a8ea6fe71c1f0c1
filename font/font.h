#pragma once

#include <cstdint>
#include <optional>

#include "font/glyph.h"

// The display's 8 x 8 character font for all 256 codes of code page 437,
// and the mapping between code page 437 and Unicode.
namespace font {

const Glyph& GlyphFor(std::uint8_t code);

// The code whose glyph has exactly these rows. Where several codes share a
// pattern (the blank ones), the printable one is preferred: a blank cell is a space.
std::optional<std::uint8_t> CodeForGlyph(const Glyph& rows);

// The character that code page 437 shows for a code (U+263A for 1, U+00E9 for 130 ...).
// Code 0 shows as a space.
char32_t ToUnicode(std::uint8_t code);

// The code page 437 code of a Unicode character, where it has one.
std::optional<std::uint8_t> FromUnicode(char32_t character);

}  // namespace font
