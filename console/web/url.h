#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/web/address.h"

// The URL a browser opens to reach the lesson server.
namespace console::web {

// With the machine's name for an address that stands for all of its own, and
// the token as its query where there is one.
std::string UrlOf(const ListenAddress& address, std::uint16_t port,
                  const std::optional<std::string>& token);

// The port and token of a URL that UrlOf made; none where `url` is no such URL.
struct UrlParts {
  std::uint16_t port = 0;
  std::optional<std::string> token;
};
std::optional<UrlParts> PartsOfUrl(std::string_view url);

// The teacher's page's URL, with its token.
std::string TeacherUrlOf(const ListenAddress& address, std::uint16_t port,
                         const std::string& token);

}  // namespace console::web
