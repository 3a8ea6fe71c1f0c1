/*
 * Finds a glyph by indexing the generated table, and a code by looking the glyph up in a hash map
 * built on first use. Key packs the eight rows into 64 bits, so only identical glyphs share a key.
 */
#include "font/font.h"

#include <unordered_map>

#include "font/glyph_table.h"

namespace font {
namespace {

std::uint64_t Key(const Glyph& rows) {
  std::uint64_t key = 0;
  for (std::uint8_t row : rows) key = key << 8 | row;
  return key;
}

const std::unordered_map<std::uint64_t, std::uint8_t>& CodesByGlyph() {
  static const auto codes = [] {
    std::unordered_map<std::uint64_t, std::uint8_t> map;
    // Control codes go last so that a pattern they share resolves to a printable code.
    for (int code = 0x20; code < 0x120; ++code) {
      auto wrapped = static_cast<std::uint8_t>(code);
      // emplace keeps the first code stored for a key; 0x100 to 0x11F wrap to 0x00 to 0x1F.
      map.emplace(Key(detail::kGlyphs[wrapped]), wrapped);
    }
    return map;
  }();
  return codes;
}

}  // namespace

const Glyph& GlyphFor(std::uint8_t code) {
  return detail::kGlyphs[code];
}

std::optional<std::uint8_t> CodeForGlyph(const Glyph& rows) {
  const auto& codes = CodesByGlyph();
  auto found = codes.find(Key(rows));
  if (found == codes.end()) return std::nullopt;
  return found->second;
}

}  // namespace font
