/*
 * Reads the address and port to listen on, and tells whether an address is loopback. Hosts are
 * checked as numbers only, so no name is ever looked up.
 */
#include "console/web/address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace console::web {
namespace {

bool IsNumericAddress(const std::string& host) {
  in6_addr any{};
  return ::inet_pton(AF_INET, host.c_str(), &any) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view port = text;
  // The last colon parts host from port: "[::1]:8080" gives "[::1]" and "8080". A bare "::1"
  // leaves the host ":", which is refused.
  if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
      return std::nullopt;  // an IPv6 address needs its brackets
    address.host = std::string(host);
    if (!IsNumericAddress(address.host)) return std::nullopt;
  }
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), address.port);
  // Refuses an empty port, one above 65535, and trailing characters as in "80x".
  if (port.empty() || ec != std::errc() || end != port.data() + port.size()) return std::nullopt;
  return address;
}

bool IsLoopback(const std::string& host) {
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace console::web
