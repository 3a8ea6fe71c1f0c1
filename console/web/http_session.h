#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "console/web/server_state.h"

namespace console::web {

// Reads a connection's HTTP requests: serves the page, refuses what it must,
// and hands a request for a run's WebSocket to a session of its own.
void StartHttpSession(boost::asio::ip::tcp::socket socket, ServerState& state);

}  // namespace console::web
