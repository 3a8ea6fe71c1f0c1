#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console_link/protocol.h"

// What a run's host and the web server send each other over their socketpair,
// one message to a packet, its first byte saying what it is. The kinds are
// numbered apart from the page's messages, so one is never taken for the other.
namespace console::web {

enum class ChannelMessage : std::uint8_t {
  Picture = 0x11,  // from the run: the whole picture, packed
  Beep = 0x12,     // from the run
  Keys = 0x13,     // from the server: key records, two bytes each (code, scan)
  Failure = 0x14,  // from the run: the sentence about the program's failure, in UTF-8
  Text = 0x15,     // from the run: the screen's text and cursor, when they changed
};

// The picture at 2 bits a pixel, four pixels to a byte, the leftmost in the top bits.
inline constexpr std::size_t kPackedRow = console_link::kWidth / 4;
inline constexpr std::size_t kPackedSize = kPackedRow * console_link::kHeight;
using PackedPicture = std::array<std::uint8_t, kPackedSize>;

inline constexpr std::size_t kMaxChannelMessage = 1 + kPackedSize;

}  // namespace console::web
