// The characters code page 437 shows, in code order.

#include <algorithm>
#include <utility>

#include "font/font.h"

namespace font {
namespace {

// Codes 0x00-0x1F show as symbols, not as control characters.
constexpr char32_t kLowSymbols[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

// Kept at sixteen codes a row.
// clang-format off
constexpr char32_t kHighHalf[128] = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

constexpr std::array<char32_t, 256> kToUnicode = [] {
  // Four ranges fill all 256 entries: the low symbols, 0x20 to 0x7E as their own ASCII values,
  // 0x7F alone, and the high half. Code 0x82, for example, takes kHighHalf[2], which is U'é'.
  std::array<char32_t, 256> table{};
  for (int code = 0; code < 0x20; ++code) table[code] = kLowSymbols[code];
  for (int code = 0x20; code < 0x7F; ++code) table[code] = static_cast<char32_t>(code);
  table[0x7F] = U'⌂';
  for (int code = 0x80; code < 0x100; ++code) table[code] = kHighHalf[code - 0x80];
  return table;
}();

// Sorted by character for lookup. Code 0 is left out: its space belongs to 0x20.
constexpr auto kByCharacter = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 255> pairs{};
  for (int code = 1; code < 0x100; ++code) {
    // Codes 1 to 255 fill indexes 0 to 254, so no slot is left empty to sort in as a false entry.
    pairs[code - 1] = {kToUnicode[code], static_cast<std::uint8_t>(code)};
  }
  // Pairs compare by character first and then by code, which is the order the binary search in
  // FromUnicode relies on.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}();

}  // namespace

// A std::uint8_t cannot exceed 255, so the index needs no range check.
char32_t ToUnicode(std::uint8_t code) {
  return kToUnicode[code];
}

std::optional<std::uint8_t> FromUnicode(char32_t character) {
  // The probe carries code 0, lower than any stored code, so it sorts just before an entry with
  // the same character. Searching for U'é' therefore lands on the pair that holds 0x82.
  auto found = std::lower_bound(kByCharacter.begin(), kByCharacter.end(),
                                std::pair<char32_t, std::uint8_t>{character, 0});
  // For a character not in the table the search stops at the next larger one, or at the end, so
  // both cases are tested.
  if (found == kByCharacter.end() || found->first != character) return std::nullopt;
  return found->second;
}

}  // namespace font
