#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace console::common {

// Decodes the UTF-8 character at `text[i]` and moves `i` past it; a byte that
// starts no valid character, whether cut short, overlong, a surrogate or
// beyond U+10FFFF, is passed over and gives nothing.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& i);

void AppendUtf8(std::string& out, char32_t character);

// Whether `byte` continues a UTF-8 character rather than starting one.
inline bool IsUtf8Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace console::common
