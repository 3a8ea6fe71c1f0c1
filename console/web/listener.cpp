#include "console/web/listener.h"

#include <cstdio>

#include "console/web/http_session.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// After a failed accept, such as one for want of descriptors, before the next.
constexpr auto kRetryAfter = 100ms;

}  // namespace

Listener::Listener(asio::io_context& io, ServerState& state)
    : acceptor_(io), retry_(io), state_(state) {}

bool Listener::Listen(const ListenAddress& address, std::string& why) {
  boost::system::error_code error;
  tcp::endpoint endpoint(asio::ip::make_address(address.host, error), address.port);
  if (!error) acceptor_.open(endpoint.protocol(), error);
  if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error)
    why = "cannot listen on " + address.host + ":" + std::to_string(address.port) + ": " +
          error.message();
  return !error;
}

void Listener::Accept() {
  acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (error) {
      std::fprintf(stderr, "console: cannot accept a connection: %s\n", error.message().c_str());
      retry_.expires_after(kRetryAfter);
      retry_.async_wait([this](boost::system::error_code waited) {
        if (!waited) Accept();
      });
      return;
    }
    StartHttpSession(std::move(socket), state_);
    Accept();
  });
}

void Listener::Close() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  retry_.cancel();
}

std::uint16_t Listener::Port() const {
  boost::system::error_code error;
  return acceptor_.local_endpoint(error).port();
}

}  // namespace console::web
