/*
 * Codes the messages between a run's host and the web server as packets, and sends and receives
 * them. SendPacket goes through Encode and ReceivePackets through Decode, so the layout of a kind
 * must change in both together. Apart from the text, whose layout is coded elsewhere, a packet is
 * a kind byte and then its body.
 */
#include "console/web/channel.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "console/web/text_message.h"
#include "console_link/retry.h"

namespace console::web {
namespace {

std::vector<std::uint8_t> Tagged(ChannelMessage kind, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> bytes(1 + body.size());
  bytes[0] = static_cast<std::uint8_t>(kind);
  std::copy(body.begin(), body.end(), bytes.begin() + 1);
  return bytes;
}

// Top byte first, as NumberAt reads it back: 258 goes out as 0, 0, 1, 2.
void PutNumber(std::vector<std::uint8_t>& bytes, std::uint32_t number) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(number >> shift));
}

// The four bytes at the start of `body`, which has them.
std::uint32_t NumberAt(std::span<const std::uint8_t> body) {
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < 4; ++i) number = number << 8 | body[i];
  return number;
}

// One overload for each type in ChannelPacket; std::visit does not compile if one is missing.
struct Encoder {
  std::vector<std::uint8_t> operator()(const PackedPicture& picture) const {
    return Tagged(ChannelMessage::Picture, picture);
  }
  std::vector<std::uint8_t> operator()(ChannelBeep) const {
    return Tagged(ChannelMessage::Beep, {});
  }
  // The kind, four bytes of number, then two bytes a key: three keys make 1 + 4 + 6 = 11 bytes.
  std::vector<std::uint8_t> operator()(const ChannelKeys& keys) const {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(ChannelMessage::Keys)};
    PutNumber(bytes, keys.number);
    for (console_link::KeyRecord key : keys.keys) {
      bytes.push_back(key.code);
      bytes.push_back(key.scan);
    }
    return bytes;
  }
  std::vector<std::uint8_t> operator()(const ChannelFailure& failure) const {
    const auto* sentence = reinterpret_cast<const std::uint8_t*>(failure.sentence.data());
    return Tagged(ChannelMessage::Failure, {sentence, failure.sentence.size()});
  }
  // ChannelText supplies the kind byte too, which is why Decode hands FromChannelText the whole
  // packet and not the body.
  std::vector<std::uint8_t> operator()(const common::ScreenLines& text) const {
    return ChannelText(text);
  }
  std::vector<std::uint8_t> operator()(const ChannelKept& kept) const {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(ChannelMessage::Kept)};
    PutNumber(bytes, kept.taken);
    bytes.insert(bytes.end(), kept.secret.begin(), kept.secret.end());
    return bytes;
  }
  std::vector<std::uint8_t> operator()(ChannelEnd) const { return Tagged(ChannelMessage::End, {}); }
};

}  // namespace

std::vector<std::uint8_t> Encode(const ChannelPacket& packet) {
  return std::visit(Encoder{}, packet);
}

std::optional<ChannelPacket> Decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  auto body = bytes.subspan(1);
  switch (static_cast<ChannelMessage>(bytes[0])) {
    case ChannelMessage::Picture: {
      // The size must match exactly, which also keeps the copy inside the array.
      if (body.size() != kPackedSize) return std::nullopt;
      PackedPicture picture;
      std::copy(body.begin(), body.end(), picture.begin());
      return picture;
    }
    case ChannelMessage::Beep:
      return ChannelBeep{};
    case ChannelMessage::Keys: {
      // A byte left over, half a record, is passed over.
      if (body.size() < 4) return std::nullopt;
      ChannelKeys keys{NumberAt(body), {}};
      // Starts after the number and needs both bytes of a pair: a body of 7 bytes gives one key,
      // and its last byte is left.
      for (std::size_t i = 4; i + 1 < body.size(); i += 2)
        keys.keys.push_back({body[i], body[i + 1]});
      return keys;
    }
    case ChannelMessage::Failure:
      // Any length will do; an empty body is an empty sentence.
      return ChannelFailure{{body.begin(), body.end()}};
    case ChannelMessage::Text:
      if (auto text = FromChannelText(bytes)) return *text;
      return std::nullopt;
    case ChannelMessage::Kept: {
      if (body.size() < 4) return std::nullopt;
      return ChannelKept{NumberAt(body), {body.begin() + 4, body.end()}};
    }
    case ChannelMessage::End:
      return ChannelEnd{};
  }
  // Reached when the first byte is no known kind.
  return std::nullopt;
}

bool SendPacket(int channel, const ChannelPacket& packet, SendMode mode) {
  std::vector<std::uint8_t> bytes = Encode(packet);
  // MSG_NOSIGNAL makes a closed channel an error to return instead of a SIGPIPE that would end the
  // process.
  int flags = MSG_NOSIGNAL | (mode == SendMode::DropFull ? MSG_DONTWAIT : 0);
  ssize_t sent = console_link::RetryOnInterrupt(
      [&] { return ::send(channel, bytes.data(), bytes.size(), flags); });
  // A dropped packet counts as success, so that false keeps meaning that the channel is gone.
  return sent >= 0 || (mode == SendMode::DropFull && errno == EAGAIN);
}

bool ReceivePackets(int channel, const std::function<void(ChannelPacket)>& take) {
  // Sized for a picture; a packet has to fit in this to be read whole.
  std::array<std::uint8_t, kMaxChannelMessage> bytes;
  for (;;) {
    ssize_t got = console_link::RetryOnInterrupt(
        [&] { return ::recv(channel, bytes.data(), bytes.size(), MSG_DONTWAIT); });
    // Nothing more is waiting, the normal way out.
    if (got < 0 && errno == EAGAIN) return true;
    // recv gives 0 once the other end has closed; packets read before that have already been
    // handed to `take`.
    if (got <= 0) return false;
    if (auto packet = Decode(std::span(bytes.data(), static_cast<std::size_t>(got))))
      take(std::move(*packet));
  }
}

}  // namespace console::web
