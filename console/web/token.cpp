/*
 * Makes the token and checks one that is given. NewToken turns random bytes into text, and
 * SameToken compares two such texts.
 */
#include "console/web/token.h"

#include <sys/random.h>

#include <array>
#include <cstdint>

#include "console_link/retry.h"

namespace console::web {

std::optional<std::string> NewToken() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    // getrandom may return fewer bytes than asked, so each pass fills on from `got`.
    ssize_t n = console_link::RetryOnInterrupt(
        [&] { return ::getrandom(bytes.data() + got, bytes.size() - got, 0); });
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (std::uint8_t byte : bytes) {
    // High half first: 0x3A becomes "3a".
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return token;
}

bool SameToken(std::string_view given, std::string_view token) {
  // The length of the token is no secret; its digits are.
  if (given.size() != token.size()) return false;
  // One differing bit anywhere leaves this nonzero; returning early would show how many digits
  // matched.
  unsigned char differ = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    differ |= static_cast<unsigned char>(given[i] ^ token[i]);
  return differ == 0;
}

}  // namespace console::web
