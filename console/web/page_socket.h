#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>

// What the WebSockets of the students' pages and of the teacher's page share:
// how they are set up, and how long a silent one is kept.
namespace console::web {

using PageSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

// A page that sends nothing for this long, not even the answer to the ping
// that goes out halfway through it, has lost its connection.
inline constexpr std::chrono::seconds kSilenceLimit{30};
// How often a page hears from the server, so that it can tell a silent one.
inline constexpr std::chrono::seconds kHeartbeatEvery{15};

// Before the handshake: binary messages, compressed, of at most kMaxKeyMessage
// from the page, and an answer that names the server, not the library nor its version.
void PreparePageSocket(PageSocket& socket);

// Once open: a silent page is let go after kSilenceLimit.
void WatchPageSocket(PageSocket& socket);

}  // namespace console::web
