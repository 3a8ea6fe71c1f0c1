#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/web/end_message.h"
#include "console/web/pong_watch.h"
#include "console/web/run.h"
#include "console/web/server_state.h"
#include "console/web/text_message.h"

namespace console::web {

// One WebSocket from a page: it reads the page's messages and writes the
// run's. Its first message says which run it wants: a new one, or the one
// whose secret it holds. It lives on one loop, counted among its pages, with the run it shows.
class WebSocketSession : public RunPage, public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(boost::asio::ip::tcp::socket socket, ServerState& state, Loop& loop);
  ~WebSocketSession() override;

  void Accept(boost::beast::http::request<boost::beast::http::empty_body> request);
  const std::string& Address() const override { return address_; }
  void Attach(std::shared_ptr<Run> run, std::string_view secret, RunState& state) override;
  bool Open() const override { return open_; }
  void NotResumed(std::string secret) override;
  void Detach() override;
  void End(EndReason reason, int status, std::string_view failure) override;
  void Beep() override;
  void Taken(std::uint32_t number) override;
  void QueuePicture() override;
  void QueueText() override;
  void Watched(bool watched) override;

 private:
  struct Outgoing {
    enum class Kind { Picture, Text, Taken, Beep, Bytes, Close } kind;
    std::vector<std::uint8_t> bytes;
    boost::beast::websocket::close_code code = boost::beast::websocket::close_code::normal;
  };

  void QueueLatest(Outgoing message);
  void Fill(Outgoing& message);
  void TakeWaiting();
  void Drop();
  void Opened();
  void JoinHeartbeat();
  void Beat();
  void Read();
  void OnRead(boost::beast::error_code error);
  void Hello(std::string_view secret);
  template <typename Call>
  auto OnLoop(Call call);
  void BrokeProtocol();
  void Queue(Outgoing message);
  void Pump();
  static bool Joins(Outgoing::Kind kind);
  bool HoldTaken();
  void Bundle();
  void Writing();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  ServerState& state_;
  Loop& loop_;
  boost::asio::steady_timer firstMessage_;  // for the page to say which run it wants
  boost::asio::steady_timer stalled_;       // for the page to read what is being written
  boost::asio::steady_timer takenHold_;     // for the change a taken key makes
  WaitingList::Id waiting_ = 0;             // on the waiting list until the page says
  std::string address_;
  TextForm textForm_ = TextForm::Rows;  // as the page asked in its URL
  boost::beast::flat_buffer in_;
  std::deque<Outgoing> out_;
  std::shared_ptr<Run> run_;
  RunState* runState_ = nullptr;  // what the run and this page keep in step, while attached
  bool open_ = false;             // the WebSocket is open
  bool closing_ = false;          // its close is queued: nothing more goes out
  bool writing_ = false;
  bool holding_ = false;   // a lone "taken" waits for its key's change
  bool takenDue_ = false;  // it waited long enough
  bool greeted_ = false;   // the page has said which run it wants
  Heartbeat::Id beat_ = 0;
  std::optional<PongWatch> pongs_;  // once it has joined the heartbeat
  bool heard_ = true;     // the page has sent a message since the last beat, or just opened
  bool pinging_ = false;  // the last ping is still going out
  Parting parting_ = Parting::Lost;
};

// Takes over a connection whose request asks for a run's WebSocket, on
// `loop`, which LoopForPage chose and counts it on: accepts it, and starts or
// resumes the run it asks for. `socket` may be of another loop.
void StartWebSocketSession(boost::asio::ip::tcp::socket socket,
                           boost::beast::http::request<boost::beast::http::empty_body> request,
                           ServerState& state, Loop& loop);

}  // namespace console::web
