#pragma once

#include <cstdint>

// The PC keyboard's scan codes that key records carry.
namespace console {

// The letter keys A to Z, as Alt+letter reports them.
inline constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                 36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace console
