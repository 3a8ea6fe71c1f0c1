#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace console::common {

// A picture in the four screen colours as a PNG with a four-colour palette, in
// memory: `pixels` row by row, top first, each 0 to 3. Nothing when it cannot be made.
std::optional<std::string> EncodeIndexedPng(int width, int height,
                                            std::span<const std::uint8_t> pixels);

}  // namespace console::common
