#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <memory>

#include "console/web/server_state.h"

namespace console::web {

// Takes over a connection whose request asks for a run's WebSocket: accepts
// it, starts the run and owns both until they end.
void StartSession(boost::asio::ip::tcp::socket socket,
                  boost::beast::http::request<boost::beast::http::empty_body> request,
                  ServerState& state);

}  // namespace console::web
