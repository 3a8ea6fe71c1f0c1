#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "console/common/screen_text.h"
#include "console/web/channel_kind.h"
#include "console_link/protocol.h"

// What a run's host and the web server send each other over their socketpair,
// one message to a packet, its first byte saying what it is (channel_kind.h).
// Both ends code and read them here, and nowhere else.
namespace console::web {

// The picture at 2 bits a pixel, four pixels to a byte, the leftmost in the top bits.
inline constexpr std::size_t kPackedRow = console_link::kWidth / 4;
inline constexpr std::size_t kPackedSize = kPackedRow * console_link::kHeight;
using PackedPicture = std::array<std::uint8_t, kPackedSize>;

inline constexpr std::size_t kMaxChannelMessage = 1 + kPackedSize;

struct ChannelBeep {};
struct ChannelKeys {
  std::uint32_t number = 0;  // of the page's key message they came in
  std::vector<console_link::KeyRecord> keys;
};
struct ChannelFailure {
  std::string sentence;
};
// Laid out as the last key number taken, four bytes as in Keys, then the secret.
struct ChannelKept {
  std::uint32_t taken = 0;
  std::string secret;
};
struct ChannelEnd {};
// One message, read: the picture, a beep, keys, the failure's sentence, the
// text, what the host keeps, or the end.
using ChannelPacket = std::variant<PackedPicture, ChannelBeep, ChannelKeys, ChannelFailure,
                                   common::ScreenLines, ChannelKept, ChannelEnd>;

std::vector<std::uint8_t> Encode(const ChannelPacket& packet);
// Nothing for a packet of no known kind or not laid out as its kind is.
std::optional<ChannelPacket> Decode(std::span<const std::uint8_t> bytes);

enum class SendMode {
  Wait,      // until the other end has room
  DropFull,  // a packet the other end has no room for is dropped
};

// False once the channel is closed or broken.
bool SendPacket(int channel, const ChannelPacket& packet, SendMode mode);

// Reads every packet waiting on `channel`, without waiting, and hands each one
// that reads to `take`; others are passed over. False once the other end has
// closed the channel, or it broke.
bool ReceivePackets(int channel, const std::function<void(ChannelPacket)>& take);

}  // namespace console::web
