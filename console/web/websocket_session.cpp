#include "console/web/websocket_session.h"

#include <boost/beast/websocket.hpp>
#include <cstdio>

#include "console/web/key_message.h"
#include "console/web/page_protocol.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

constexpr auto kHandshakeTime = 30s;
// A page that sends nothing for this long, not even the answer to the ping
// that goes out halfway through it, has lost its connection.
constexpr auto kSilenceLimit = 30s;
// How often the page hears from the server, so that it can tell a silent one.
constexpr auto kHeartbeatEvery = 15s;
constexpr std::size_t kNumberSize = 4;

void PutNumber(std::vector<std::uint8_t>& message, std::uint32_t number) {
  for (int shift = 24; shift >= 0; shift -= 8)
    message.push_back(static_cast<std::uint8_t>(number >> shift));
}

std::uint32_t NumberAt(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

WebSocketSession::WebSocketSession(asio::ip::tcp::socket socket, ServerState& state)
    : ws_(std::move(socket)), state_(state), heartbeat_(ws_.get_executor()) {}

void WebSocketSession::Accept(http::request<http::empty_body> request) {
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(
      websocket::stream_base::timeout{kHandshakeTime, websocket::stream_base::none(), false});
  websocket::permessage_deflate deflate;
  deflate.server_enable = true;
  ws_.set_option(deflate);
  // The answer names the server, not the library that serves it nor its version.
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(http::field::server, kServerName); }));
  ws_.read_message_max(kMaxKeyMessage);
  ws_.binary(true);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
    if (!error) self->Opened();
  });
}

void WebSocketSession::Attach(std::shared_ptr<Run> run, std::string_view secret, RunState& state) {
  run_ = std::move(run);
  runState_ = &state;
  std::vector<std::uint8_t> welcome{static_cast<std::uint8_t>(PageMessage::Welcome)};
  PutNumber(welcome, state.Taken());
  welcome.insert(welcome.end(), secret.begin(), secret.end());
  Queue({Outgoing::Kind::Bytes, std::move(welcome)});
  QueueLatest(Outgoing::Kind::Picture);
  QueueLatest(Outgoing::Kind::Text);
}

void WebSocketSession::Detach() {
  run_.reset();
  runState_ = nullptr;
  Queue({Outgoing::Kind::Bytes, {static_cast<std::uint8_t>(PageMessage::Elsewhere)}});
  Queue({Outgoing::Kind::Close, {}, websocket::close_code::normal});
}

void WebSocketSession::End(EndReason reason, int status, std::string_view failure) {
  TakeWaiting();
  run_.reset();
  runState_ = nullptr;
  std::string sentence = EndSentence(reason, status, state_.options.idleLimit, failure);
  std::vector<std::uint8_t> message{static_cast<std::uint8_t>(PageMessage::End),
                                    static_cast<std::uint8_t>(status)};
  message.insert(message.end(), sentence.begin(), sentence.end());
  Queue({Outgoing::Kind::Bytes, std::move(message)});
  Queue({Outgoing::Kind::Close, {}, websocket::close_code::normal});
}

void WebSocketSession::Beep() {
  Queue({Outgoing::Kind::Bytes, {static_cast<std::uint8_t>(PageMessage::Beep)}});
}

void WebSocketSession::Taken(std::uint32_t number) {
  std::vector<std::uint8_t> message{static_cast<std::uint8_t>(PageMessage::Taken)};
  PutNumber(message, number);
  bool lastInFlight = writing_ && out_.size() == 1;
  if (!out_.empty() && out_.back().kind == Outgoing::Kind::Taken && !lastInFlight)
    out_.back().bytes = std::move(message);
  else
    Queue({Outgoing::Kind::Taken, std::move(message)});
}

void WebSocketSession::QueuePicture() {
  QueueLatest(Outgoing::Kind::Picture);
}
void WebSocketSession::QueueText() {
  QueueLatest(Outgoing::Kind::Text);
}

// The pictures waiting to be sent make one message: the rows changed since
// the last one sent; so do the texts, and their announcements add up.
void WebSocketSession::QueueLatest(Outgoing::Kind kind) {
  for (auto waiting = out_.begin() + (writing_ ? 1 : 0); waiting != out_.end(); ++waiting)
    if (waiting->kind == kind) return;
  Queue({kind, {}});
}

// A picture or text message takes the run's as it is now, as its changes
// since what the page was sent last; while no run is attached, it keeps its bytes.
void WebSocketSession::Fill(Outgoing& message) {
  if (!runState_) return;
  if (message.kind == Outgoing::Kind::Picture)
    message.bytes = runState_->NextPicture();
  else if (message.kind == Outgoing::Kind::Text)
    message.bytes = runState_->NextText();
}

// The picture and text waiting behind a write take the run's as they are now,
// so that its last screen still goes out once the run is let go.
void WebSocketSession::TakeWaiting() {
  for (auto waiting = out_.begin() + (writing_ ? 1 : 0); waiting != out_.end(); ++waiting)
    Fill(*waiting);
}

void WebSocketSession::Opened() {
  open_ = true;
  ws_.set_option(websocket::stream_base::timeout{kHandshakeTime, kSilenceLimit, true});
  Read();
  Heartbeat();
}

void WebSocketSession::Heartbeat() {
  heartbeat_.expires_after(kHeartbeatEvery);
  heartbeat_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || !self->open_) return;
    if (self->out_.empty())
      self->Queue({Outgoing::Kind::Bytes, {static_cast<std::uint8_t>(PageMessage::Heartbeat)}});
    self->Heartbeat();
  });
}

void WebSocketSession::Read() {
  ws_.async_read(in_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->OnRead(error);
  });
}

void WebSocketSession::BrokeProtocol() {
  std::fprintf(stderr, "console: a run's page sent a message that breaks the protocol\n");
  parting_ = Parting::Broken;
  Queue({Outgoing::Kind::Close, {}, websocket::close_code::policy_error});
}

void WebSocketSession::Queue(Outgoing message) {
  if (!open_ || closing_) return;
  if (message.kind == Outgoing::Kind::Close) closing_ = true;
  out_.push_back(std::move(message));
  Pump();
}

void WebSocketSession::Pump() {
  while (!writing_ && !out_.empty() && open_) {
    Outgoing& next = out_.front();
    if (next.kind == Outgoing::Kind::Close) {
      writing_ = true;
      ws_.async_close(next.code, [self = shared_from_this()](beast::error_code) {
        self->writing_ = false;
        self->open_ = false;
        self->out_.clear();
      });
      return;
    }
    if (next.kind == Outgoing::Kind::Picture || next.kind == Outgoing::Kind::Text) {
      Fill(next);
      if (next.bytes.empty()) {
        out_.pop_front();
        continue;
      }
    }
    writing_ = true;
    ws_.async_write(asio::buffer(next.bytes),
                    [self = shared_from_this()](beast::error_code error, std::size_t) {
                      self->writing_ = false;
                      self->out_.pop_front();
                      if (error) {
                        self->open_ = false;
                        self->out_.clear();
                        return;
                      }
                      self->Pump();
                    });
  }
}

void WebSocketSession::OnRead(beast::error_code error) {
  if (error) {
    // The connection is gone: the page went away, fell silent or broke the protocol. A
    // page that broke it is not coming back.
    open_ = false;
    if (error.category() == websocket::make_error_code(websocket::error::closed).category() &&
        error != websocket::error::closed)
      parting_ = Parting::Broken;
    heartbeat_.cancel();
    if (auto run = std::move(run_)) run->Lost(this, parting_);
    runState_ = nullptr;
    return;
  }
  auto data = static_cast<const std::uint8_t*>(in_.cdata().data());
  std::span<const std::uint8_t> message(data, ws_.got_binary() ? in_.size() : 0);
  auto kind = message.empty() ? KeyMessage{} : static_cast<KeyMessage>(message[0]);
  auto body = message.empty() ? message : message.subspan(1);
  bool sound = true;
  if (!greeted_) {
    sound = kind == KeyMessage::Hello;
    if (sound) {
      greeted_ = true;
      Hello({reinterpret_cast<const char*>(body.data()), body.size()});
    }
  } else if (kind == KeyMessage::Goodbye) {
    parting_ = Parting::Goodbye;
  } else if (kind == KeyMessage::Numbered && body.size() > kNumberSize) {
    auto keys = DecodeKeyMessage(body.subspan(kNumberSize));
    sound = keys.has_value();
    if (keys && run_) run_->TakeKeys(NumberAt(body.data()), std::move(*keys));
  } else {
    sound = false;
  }
  in_.consume(in_.size());
  if (!sound) BrokeProtocol();
  Read();
}

void WebSocketSession::Hello(std::string_view secret) {
  if (state_.stopping) return End(EndReason::ServerStopping, 0, {});
  auto self = shared_from_this();
  // Every run is asked, so the time taken says nothing about which secret came close.
  bool resumed = false;
  for (auto& [pid, owner] : state_.runs) resumed = owner->Resume(secret, self) || resumed;
  if (resumed) return;
  // Whatever the secret, the same answer: a guess learns nothing.
  if (!secret.empty()) return End(EndReason::Gone, 0, {});
  if (state_.Full()) return End(EndReason::ServerFull, 0, {});
  Run::Start(state_, ws_.get_executor(), self);
}

void StartWebSocketSession(asio::ip::tcp::socket socket, http::request<http::empty_body> request,
                           ServerState& state) {
  std::make_shared<WebSocketSession>(std::move(socket), state)->Accept(std::move(request));
}

}  // namespace console::web
