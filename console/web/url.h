#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/web/address.h"

// The URL a browser opens to reach the lesson server.
namespace console::web {

// With the machine's name for an address that stands for all of its own, and
// the token as its query where there is one.
std::string UrlOf(const ListenAddress& address, std::uint16_t port,
                  const std::optional<std::string>& token);

// The teacher's page's URL, with its token.
std::string TeacherUrlOf(const ListenAddress& address, std::uint16_t port,
                         const std::string& token);

}  // namespace console::web
