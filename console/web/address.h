#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where the lesson server listens: `--web [ADDRESS:]PORT`.
namespace console::web {

inline constexpr const char* kDefaultAddress = "127.0.0.1";

struct ListenAddress {
  std::string host = kDefaultAddress;  // a numeric IPv4 or IPv6 address
  std::uint16_t port = 0;              // 0: any free port
};

// "PORT", "ADDRESS:PORT" or "[IPV6]:PORT"; null when it is none of these, or
// the address is not numeric.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// True for 127.0.0.0/8 and ::1, where only this machine can connect.
bool IsLoopback(const std::string& host);

}  // namespace console::web
