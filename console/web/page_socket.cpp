#include "console/web/page_socket.h"

#include <boost/beast/websocket.hpp>

#include "console/web/page_protocol.h"
#include "console/web/server_name.h"

namespace console::web {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr std::chrono::seconds kHandshakeTime{30};
constexpr int kDeflateWindowBits = 11;

}  // namespace

void PreparePageSocket(PageSocket& socket) {
  beast::get_lowest_layer(socket).expires_never();
  socket.set_option(
      websocket::stream_base::timeout{kHandshakeTime, websocket::stream_base::none(), false});
  websocket::permessage_deflate deflate;
  deflate.server_enable = true;
  // A page's messages are a few rows each: a small window compresses them as
  // well as a large one, and keeps each connection's deflate state at about
  // 16 KB rather than 140 KB. The client's own window is left as it offers:
  // a browser that offers no limit would otherwise get no compression.
  deflate.server_max_window_bits = kDeflateWindowBits;
  socket.set_option(deflate);
  socket.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set(beast::http::field::server, kServerName);
  }));
  socket.read_message_max(kMaxKeyMessage);
  socket.binary(true);
}

void WatchPageSocket(PageSocket& socket) {
  socket.set_option(websocket::stream_base::timeout{kHandshakeTime, kSilenceLimit, true});
}

}  // namespace console::web
