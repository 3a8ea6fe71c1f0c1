/*
 * Wraps PNG bytes in graphics commands, as Base64 split into chunks.
 */
#include "console/terminal/kitty.h"

#include <cstdint>

namespace console::terminal {
namespace {

// The protocol's largest payload chunk.
constexpr std::size_t kChunk = 4096;

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits and so four digits; "=" stands for missing bytes, so "M" alone
    // becomes "TQ==". The cast keeps bytes from 0x80 up from being sign-extended.
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out.push_back(kDigits[group >> 18 & 63]);
    out.push_back(kDigits[group >> 12 & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kDigits[group & 63] : '=');
  }
  return out;
}

}  // namespace

std::string KittyPicture(const std::string& png, int id) {
  std::string payload = Base64(png);
  std::string out;
  std::string keys = "a=T,f=100,q=2,C=1,i=" + std::to_string(id) + ",p=1,";
  // The test for 0 sends one command even for an empty payload. The chunk size is a multiple of 4,
  // so no group of digits is split.
  for (std::size_t at = 0; at == 0 || at < payload.size(); at += kChunk) {
    bool more = at + kChunk < payload.size();
    out += "\x1b_G" + keys + (more ? "m=1;" : "m=0;") + payload.substr(at, kChunk) + "\x1b\\";
    // Only the first chunk carries the picture's keys; later ones carry just "m", which is 0 on
    // the last.
    keys.clear();
  }
  return out;
}

std::string KittyRemoveAll() {
  return "\x1b_Ga=d,d=A,q=2\x1b\\";
}

}  // namespace console::terminal
