#include "console/web/url.h"

#include <unistd.h>

#include <array>

namespace console::web {
namespace {

bool IsUnspecified(const std::string& host) {
  return host == "0.0.0.0" || host == "::";
}

}  // namespace

std::string UrlOf(const ListenAddress& address, std::uint16_t port,
                  const std::optional<std::string>& token) {
  std::string host = address.host;
  if (IsUnspecified(host)) {
    std::array<char, 256> name{};
    host = ::gethostname(name.data(), name.size() - 1) == 0 ? name.data() : "localhost";
  } else if (host.find(':') != std::string::npos) {
    host = "[" + host + "]";
  }
  std::string url = "http://" + host + ":" + std::to_string(port) + "/";
  if (token) url += "?token=" + *token;
  return url;
}

std::string TeacherUrlOf(const ListenAddress& address, std::uint16_t port,
                         const std::string& token) {
  std::string url = UrlOf(address, port, std::nullopt);
  return url + "teacher?token=" + token;
}

}  // namespace console::web
