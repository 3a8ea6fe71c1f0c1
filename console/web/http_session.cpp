#include "console/web/http_session.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <memory>
#include <optional>
#include <string_view>

#include "console/web/page.h"
#include "console/web/session.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

constexpr auto kRequestTime = 30s;
constexpr std::uint32_t kHeaderLimit = 8192;

// The page runs only its own script and styles, talks only to its own server
// and is shown in no other site's frame.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "connect-src 'self'; img-src data:; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(asio::ip::tcp::socket socket, ServerState& state)
      : stream_(std::move(socket)), state_(state) {}

  void Read() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    stream_.expires_after(kRequestTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (error)
                         self->Close();
                       else
                         self->Answer();
                     });
  }

 private:
  void Answer() {
    const auto& request = parser_->get();
    RequestView view{View(request.method_string()), View(request.target()),
                     View(request[http::field::host]), View(request[http::field::origin]),
                     beast::websocket::is_upgrade(request)};
    switch (RouteRequest(view, state_.access)) {
      case Route::Run:
        StartSession(stream_.release_socket(), parser_->release(), state_);
        return;
      case Route::Page:
        return Respond(http::status::ok,
                       std::string(reinterpret_cast<const char*>(kPage), kPageSize),
                       "text/html; charset=utf-8");
      case Route::Forbidden:
        return Respond(http::status::forbidden, "Forbidden\n");
      case Route::NotFound:
        return Respond(http::status::not_found, "Not found\n");
      case Route::BadMethod:
        return Respond(http::status::method_not_allowed, "Method not allowed\n");
      case Route::NeedUpgrade:
        return Respond(http::status::upgrade_required, "This path takes a WebSocket\n");
    }
  }

  void Respond(http::status status, std::string body,
               const char* type = "text/plain; charset=utf-8") {
    const auto& request = parser_->get();
    bool keepAlive = status == http::status::ok && request.keep_alive();
    response_ = {status, request.version()};
    response_.set(http::field::server, "lessons");
    response_.set(http::field::content_type, type);
    response_.set(http::field::cache_control, "no-store");
    response_.set("Referrer-Policy", "no-referrer");
    response_.set("X-Content-Type-Options", "nosniff");
    if (status == http::status::ok) response_.set("Content-Security-Policy", kPagePolicy);
    if (status == http::status::method_not_allowed) response_.set(http::field::allow, "GET");
    response_.keep_alive(keepAlive);
    response_.body() = std::move(body);
    response_.prepare_payload();
    http::async_write(stream_, response_,
                      [self = shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                        if (!error && keepAlive)
                          self->Read();
                        else
                          self->Close();
                      });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  ServerState& state_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  http::response<http::string_body> response_;
};

}  // namespace

void StartHttpSession(asio::ip::tcp::socket socket, ServerState& state) {
  std::make_shared<HttpSession>(std::move(socket), state)->Read();
}

}  // namespace console::web
