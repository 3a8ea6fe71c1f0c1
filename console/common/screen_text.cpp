#include "console/common/screen_text.h"

#include "console/common/utf8.h"
#include "font/font.h"

namespace console::common {

std::optional<std::uint8_t> CellCode(const console_link::Pixels& pixels, int row, int column) {
  font::Glyph rows{};
  for (int y = 0; y < 8; ++y) {
    const auto& line = pixels[row * 8 + y];
    std::uint8_t bits = 0;
    for (int x = 0; x < 8; ++x) {
      std::uint8_t colour = line[column * 8 + x];
      if (colour != 0 && colour != 3) return std::nullopt;
      if (colour == 3) bits |= static_cast<std::uint8_t>(0x80 >> x);
    }
    rows[y] = bits;
  }
  return font::CodeForGlyph(rows);
}

std::string ScreenText(const console_link::Pixels& pixels) {
  std::string text;
  for (int row = 0; row < console_link::kTextRows; ++row) {
    for (int column = 0; column < console_link::kTextColumns; ++column) {
      auto code = CellCode(pixels, row, column);
      AppendUtf8(text, code ? font::ToUnicode(*code) : U'\uFFFD');
    }
    text.push_back('\n');
  }
  return text;
}

}  // namespace console::common
