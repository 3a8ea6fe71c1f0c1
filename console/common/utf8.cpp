/*
 * Converts between UTF-8 and code points, one character per call. The decoder is strict, refusing
 * malformed sequences, while the encoder writes whatever value it is given without checking it.
 */
#include "console/common/utf8.h"

namespace console::common {
namespace {

// The smallest character that needs each count of extra bytes: a smaller one is an overlong form.
constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
constexpr char32_t kLargest = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

}  // namespace

// `i` must be below text.size(). On success it moves past the whole character; on failure only
// past the lead byte, so a caller can carry on from the next byte.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i++);
  int extra = lead < 0x80         ? 0
              : (lead >> 5) == 6  ? 1
              : (lead >> 4) == 14 ? 2
              : (lead >> 3) == 30 ? 3
                                  : -1;
  if (extra < 0 || i + extra > text.size()) return std::nullopt;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes. E2 82 AC
  // gives 2, then 0x82, then 0x20AC.
  char32_t character = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    character = (character << 6) | (byte(i + k) & 0x3F);
  }
  if (character < kSmallest[extra] || character > kLargest ||
      (character >= kFirstSurrogate && character <= kLastSurrogate))
    return std::nullopt;
  i += extra;
  return character;
}

void AppendUtf8(std::string& out, char32_t c) {
  auto put = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace console::common
