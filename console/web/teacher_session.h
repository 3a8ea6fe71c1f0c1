#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/web/channel.h"
#include "console/web/class_run.h"
#include "console/web/page_socket.h"

namespace console::web {

struct ServerState;

// The WebSocket of a teacher's page: it sends every run's place and
// thumbnail, as their changes, at most a few times a second each, and the
// screen text of the one run the page shows larger. It takes no keys: any
// message but the choice of that run ends the connection.
class TeacherSession : public ClassWatcher, public std::enable_shared_from_this<TeacherSession> {
 public:
  TeacherSession(boost::asio::ip::tcp::socket socket, ServerState& state);

  void Accept(boost::beast::http::request<boost::beast::http::empty_body> request);
  // Run `number`'s picture, text or place has changed.
  void Changed(int number) override;
  // The run has ended: its last picture and its end go out now.
  void Ended(const ClassRun& run) override;

 private:
  struct Shown {
    PackedPicture picture{};
    std::vector<std::uint8_t> place;               // the last ClassRun message
    std::string text;                              // the screen text, for the watched run
    std::chrono::steady_clock::time_point sent{};  // when its changes last went out
  };

  void Opened();
  void Read();
  void OnRead(boost::beast::error_code error);
  void Heartbeat();
  void Schedule();
  void Flush();
  void Send(const ClassRun& run, Shown& shown);
  void Queue(std::vector<std::uint8_t> message);
  void Pump();
  void Close(boost::beast::websocket::close_code code);

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  ServerState& state_;
  boost::asio::steady_timer flush_;  // armed only while a change waits
  boost::asio::steady_timer heartbeat_;
  boost::beast::flat_buffer in_;
  std::deque<std::vector<std::uint8_t>> out_;
  std::map<int, Shown> shown_;
  std::set<int> changed_;
  int watched_ = 0;  // the run shown larger, 0 for none
  bool open_ = false;
  bool closing_ = false;
  bool writing_ = false;
  bool flushArmed_ = false;
};

// Takes over a connection whose request asks for the teacher's page's WebSocket.
void StartTeacherSession(boost::asio::ip::tcp::socket socket,
                         boost::beast::http::request<boost::beast::http::empty_body> request,
                         ServerState& state);

}  // namespace console::web
