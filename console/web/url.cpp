/*
 * Builds the server's URLs and reads the plain one back. UrlOf and PartsOfUrl share the scheme and
 * the query's prefix, so a change to the layout has to be made in both; TeacherUrlOf builds on
 * UrlOf.
 */
#include "console/web/url.h"

#include <unistd.h>

#include <array>
#include <charconv>

namespace console::web {
namespace {

constexpr std::string_view kScheme = "http://";
constexpr std::string_view kTokenQuery = "?token=";

bool IsUnspecified(const std::string& host) {
  return host == "0.0.0.0" || host == "::";
}

}  // namespace

std::string UrlOf(const ListenAddress& address, std::uint16_t port,
                  const std::optional<std::string>& token) {
  std::string host = address.host;
  if (IsUnspecified(host)) {
    // Zero-filled and passed one short, so the name ends in a null even if it was cut.
    std::array<char, 256> name{};
    host = ::gethostname(name.data(), name.size() - 1) == 0 ? name.data() : "localhost";
  } else if (host.find(':') != std::string::npos) {
    // An IPv6 host needs brackets to keep its colons apart from the port's.
    host = "[" + host + "]";
  }
  std::string url = std::string(kScheme) + host + ":" + std::to_string(port) + "/";
  if (token) url += std::string(kTokenQuery) + *token;
  return url;
}

std::optional<UrlParts> PartsOfUrl(std::string_view url) {
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  const std::size_t path = url.find('/');
  const std::size_t colon = url.substr(0, path).rfind(':');
  if (path == std::string_view::npos || colon == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  const char* first = url.data() + colon + 1;
  const char* last = url.data() + path;
  auto [end, error] = std::from_chars(first, last, parts.port);
  // Refuses "80x", an empty port, 0, and 70000, which overflows 16 bits.
  if (error != std::errc() || end != last || first == last || parts.port == 0) return std::nullopt;
  // Anything else after the slash is refused, the teacher's page's URL included.
  std::string_view rest = url.substr(path + 1);
  if (rest.starts_with(kTokenQuery))
    parts.token = std::string(rest.substr(kTokenQuery.size()));
  else if (!rest.empty())
    return std::nullopt;
  return parts;
}

std::string TeacherUrlOf(const ListenAddress& address, std::uint16_t port,
                         const std::string& token) {
  std::string url = UrlOf(address, port, std::nullopt);
  return url + "teacher?token=" + token;
}

}  // namespace console::web
