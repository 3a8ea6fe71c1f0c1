#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <optional>

#include "console/web/server_state.h"
#include "console_link/system_error.h"

namespace console::web {

// Accepts connections and hands each to an HTTP session.
class Listener {
 public:
  Listener(boost::asio::io_context& io, ServerState& state);

  // Binds and listens; or listens on `inherited`, a listening socket a reloading server handed
  // over.
  console_link::Result<void, console_link::Refusal> Listen(const ListenAddress& address,
                                                           int inherited);
  void Accept();
  void Close();
  std::uint16_t Port() const;
  int Socket() { return acceptor_.native_handle(); }

 private:
  void Retry(boost::system::error_code error);

  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  ServerState& state_;
  std::chrono::milliseconds retryAfter_;
  std::optional<std::chrono::steady_clock::time_point> lastLogged_;  // a failure to accept
};

}  // namespace console::web
