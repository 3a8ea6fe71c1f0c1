/*
 * Splits a page message into its first byte, which picks the decoder, and the body that decoder
 * reads in full. One bad part refuses the whole message, so a caller gets every key of it or null.
 */
#include "console/web/key_message.h"

#include <string_view>

#include "console/common/utf8.h"
#include "console/web/page_protocol.h"
#include "font/font.h"

namespace console::web {
namespace {

std::optional<std::vector<console_link::KeyRecord>> Records(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() % 2 != 0) return std::nullopt;
  std::vector<console_link::KeyRecord> keys;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    console_link::KeyRecord key{bytes[i], bytes[i + 1]};
    if (key == console_link::KeyRecord{}) return std::nullopt;
    keys.push_back(key);
  }
  return keys;
}

// NextUtf8 moves `i` on, so the loop has no step of its own. A body without characters gives an
// empty list, not null, where Records refuses an empty one.
std::optional<std::vector<console_link::KeyRecord>> Text(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<console_link::KeyRecord> keys;
  for (std::size_t i = 0; i < text.size();) {
    auto character = console::common::NextUtf8(text, i);
    if (!character) return std::nullopt;
    if (auto code = font::FromUnicode(*character)) keys.push_back({*code, 0});
  }
  return keys;
}

}  // namespace

std::optional<std::vector<console_link::KeyRecord>> DecodeKeyMessage(
    std::span<const std::uint8_t> message) {
  if (message.empty()) return std::nullopt;
  auto body = message.subspan(1);
  switch (static_cast<KeyMessage>(message[0])) {
    case KeyMessage::Records:
      return Records(body);
    case KeyMessage::Text:
      return Text(body);
    // These carry no records at this level: a Numbered message gives null unless its number is
    // taken off first.
    case KeyMessage::Hello:
    case KeyMessage::Numbered:
    case KeyMessage::Goodbye:
    case KeyMessage::Watch:
      break;
  }
  return std::nullopt;
}

}  // namespace console::web
