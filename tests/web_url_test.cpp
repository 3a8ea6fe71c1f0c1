/*
 * Makes URLs with UrlOf and takes them apart again with PartsOfUrl, then gives PartsOfUrl strings
 * it must refuse.
 */
#include <gtest/gtest.h>

#include "console/web/url.h"

namespace console::web {
namespace {

// --web-url reads the port and token back from the URL a running server left.
TEST(WebUrl, PartsComeBackFromTheUrlMade) {
  // Ports 1 and 65535 are the ends of the valid range, and the host ::1 has colons of its own that
  // must not be taken for the one before the port.
  const struct {
    const char* host;
    std::uint16_t port;
    std::optional<std::string> token;
  } cases[] = {
      {"127.0.0.1", 8080, std::nullopt},
      {"192.168.1.20", 65535, "0123456789abcdef-by-hand"},
      {"::1", 1, "0123456789abcdef"},
      {"0.0.0.0", 8085, "a.b_c~d-0123456789"},
  };
  for (const auto& tried : cases) {
    const std::string url = UrlOf({tried.host, tried.port}, tried.port, tried.token);
    auto parts = PartsOfUrl(url);
    ASSERT_TRUE(parts) << url;
    EXPECT_EQ(parts->port, tried.port) << url;
    EXPECT_EQ(parts->token, tried.token) << url;
  }
}

// Port 65536 is one past what 16 bits hold; a missing final slash or a further path is refused
// too.
TEST(WebUrl, NoPartsOfWhatIsNoServedUrl) {
  for (const char* url :
       {"", "https://host:8080/", "http://host/", "http://host:/", "http://host:0/",
        "http://host:65536/", "http://host:80x/", "http://host:8080", "http://host:8080/page",
        "http://[::1]/?token=0123456789abcdef"})
    EXPECT_FALSE(PartsOfUrl(url)) << url;
}

}  // namespace
}  // namespace console::web
