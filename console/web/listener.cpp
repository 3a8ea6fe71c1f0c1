#include "console/web/listener.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "console/web/http_session.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// After a failed accept before the next, the first time and at most.
constexpr auto kFirstRetry = 50ms;
constexpr auto kLongestRetry = 2s;
// A failure to accept is logged at most this often, however often it comes back.
constexpr auto kLogAtMostEvery = 1min;

}  // namespace

Listener::Listener(asio::io_context& io, ServerState& state)
    : acceptor_(io), retry_(io), state_(state), retryAfter_(kFirstRetry) {}

console_link::Result<void, console_link::Refusal> Listener::Listen(const ListenAddress& address,
                                                                   int inherited) {
  boost::system::error_code error;
  tcp::endpoint endpoint(asio::ip::make_address(address.host, error), address.port);
  if (!error && inherited >= 0) {
    acceptor_.assign(endpoint.protocol(), inherited, error);
    if (!error) return {};
  }
  if (!error) acceptor_.open(endpoint.protocol(), error);
  if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error)
    return console_link::Refusal{"cannot listen on " + address.host + ":" +
                                 std::to_string(address.port) + ": " + error.message()};
  return {};
}

void Listener::Accept() {
  acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (error) return Retry(error);
    retryAfter_ = kFirstRetry;
    // Small answers go out at once, not held back until the last one is acknowledged.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    StartHttpSession(std::move(socket), state_);
    Accept();
  });
}

// Logged once a minute at most, not for every try. Out of descriptors, the oldest connection
// still waiting to be let in makes room for the next.
void Listener::Retry(boost::system::error_code error) {
  bool noDescriptors = error == asio::error::no_descriptors || error.value() == ENFILE;
  auto now = std::chrono::steady_clock::now();
  if (!lastLogged_ || now - *lastLogged_ >= kLogAtMostEvery) {
    lastLogged_ = now;
    std::fprintf(stderr, "console: cannot accept a connection: %s%s\n", error.message().c_str(),
                 noDescriptors ? "; dropping the oldest waiting connections" : "");
  }
  // A dropped connection has freed a descriptor at once; else the wait grows.
  if (noDescriptors && state_.waiting.DropOldest()) {
    retry_.expires_after(kFirstRetry);
  } else {
    retry_.expires_after(retryAfter_);
    retryAfter_ = std::min<std::chrono::milliseconds>(retryAfter_ * 2, kLongestRetry);
  }
  retry_.async_wait([this](boost::system::error_code waited) {
    if (!waited) Accept();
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
