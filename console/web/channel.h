#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/protocol.h"

// What a run's host and the web server send each other over their socketpair,
// one message to a packet, its first byte saying what it is.
namespace console::web {

enum class ChannelMessage : std::uint8_t {
  Picture = 1,  // from the run: the whole picture, packed
  Beep = 2,     // from the run
  Keys = 3,     // from the server: key records, two bytes each (code, scan)
  Failure = 4,  // from the run: the sentence about the program's failure, in UTF-8
};

// The picture at 2 bits a pixel, four pixels to a byte, the leftmost in the top bits.
inline constexpr std::size_t kPackedRow = link::kWidth / 4;
inline constexpr std::size_t kPackedSize = kPackedRow * link::kHeight;
using PackedPicture = std::array<std::uint8_t, kPackedSize>;

inline constexpr std::size_t kMaxChannelMessage = 1 + kPackedSize;

}  // namespace console::web
