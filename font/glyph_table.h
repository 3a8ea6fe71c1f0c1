#pragma once

#include "font/glyph.h"

namespace font::detail {

// Generated at build time from glyphs.txt.
extern const GlyphTable kGlyphs;

}  // namespace font::detail
