#include "console/web/websocket_session.h"

#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>

#include "console/web/key_message.h"
#include "console/web/page_protocol.h"
#include "console/web/page_socket.h"
#include "console/web/route.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

// For the first message, from the upgrade on: until then a WebSocket counts
// among the connections not yet let in.
constexpr std::chrono::seconds kFirstMessageTime{5};
constexpr std::size_t kNumberSize = 4;
// What the system holds for a page before the server's writes wait: room for
// several whole pictures, but not for minutes of a page that reads nothing.
constexpr int kSendBuffer = 128 * 1024;
// How long the number of a key taken waits for the picture and text the key
// changes, to go out with them as one message.
constexpr std::chrono::milliseconds kTakenHold{10};
// A part's length takes one or two bytes in a frame: a larger part goes alone.
constexpr std::size_t kMostInFrame = 0x7fff;

void PutNumber(std::vector<std::uint8_t>& message, std::uint32_t number) {
  for (int shift = 24; shift >= 0; shift -= 8)
    message.push_back(static_cast<std::uint8_t>(number >> shift));
}

std::uint32_t NumberAt(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

WebSocketSession::WebSocketSession(asio::ip::tcp::socket socket, ServerState& state, Loop& loop)
    : ws_(std::move(socket)),
      state_(state),
      loop_(loop),
      firstMessage_(ws_.get_executor()),
      stalled_(ws_.get_executor()),
      takenHold_(ws_.get_executor()) {}

WebSocketSession::~WebSocketSession() {
  ServerState::PageLeft(loop_);
}

// What the waiting list drops, on whichever loop made room, is done on this session's.
template <typename Call>
auto WebSocketSession::OnLoop(Call call) {
  return [weak = weak_from_this(), executor = ws_.get_executor(), call] {
    asio::post(executor, [weak, call] {
      if (auto self = weak.lock()) call(*self);
    });
  };
}

void WebSocketSession::Accept(http::request<http::empty_body> request) {
  beast::error_code ignored;
  auto& socket = beast::get_lowest_layer(ws_).socket();
  address_ = socket.remote_endpoint(ignored).address().to_string();
  auto target = request.target();
  if (QueryHas({target.data(), target.size()}, kAskTextChanges)) textForm_ = TextForm::Changes;
  socket.set_option(asio::socket_base::send_buffer_size(kSendBuffer), ignored);
  waiting_ = state_.waiting.Add(address_, OnLoop([](WebSocketSession& self) { self.Drop(); }));
  firstMessage_.expires_after(kFirstMessageTime);
  firstMessage_.async_wait([weak = weak_from_this()](beast::error_code error) {
    if (auto self = weak.lock(); self && !error) self->Drop();
  });
  PreparePageSocket(ws_);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
    if (!error) return self->Opened();
    self->state_.waiting.Remove(self->waiting_);
    self->firstMessage_.cancel();
  });
}

void WebSocketSession::Attach(std::shared_ptr<Run> run, std::string_view secret, RunState& state) {
  run_ = std::move(run);
  runState_ = &state;
  std::vector<std::uint8_t> welcome{static_cast<std::uint8_t>(PageMessage::Welcome)};
  PutNumber(welcome, state.Taken());
  welcome.insert(welcome.end(), secret.begin(), secret.end());
  Queue({Outgoing::Kind::Bytes, std::move(welcome)});
  QueueLatest({Outgoing::Kind::Picture, {}});
  QueueLatest({Outgoing::Kind::Text, {}});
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
  QueueLatest({Outgoing::Kind::Beep, {static_cast<std::uint8_t>(PageMessage::Beep)}});
}

void WebSocketSession::Taken(std::uint32_t number) {
  std::vector<std::uint8_t> message{static_cast<std::uint8_t>(PageMessage::Taken)};
  PutNumber(message, number);
  QueueLatest({Outgoing::Kind::Taken, std::move(message)});
}

void WebSocketSession::QueuePicture() {
  QueueLatest({Outgoing::Kind::Picture, {}});
}
void WebSocketSession::QueueText() {
  QueueLatest({Outgoing::Kind::Text, {}});
}

void WebSocketSession::Watched(bool watched) {
  Queue({Outgoing::Kind::Bytes,
         {static_cast<std::uint8_t>(PageMessage::Watched), static_cast<std::uint8_t>(watched)}});
}

// A message of a kind already waiting joins it, so that what waits for a page
// that reads slowly, or not at all, stays a few messages: the pictures waiting
// make one, the rows changed since the last one sent; so do the texts, and
// their announcements add up; the last key number taken stands for those before.
void WebSocketSession::QueueLatest(Outgoing message) {
  for (auto waiting = out_.begin() + (writing_ ? 1 : 0); waiting != out_.end(); ++waiting) {
    if (waiting->kind != message.kind) continue;
    if (!message.bytes.empty()) waiting->bytes = std::move(message.bytes);
    return;
  }
  Queue(std::move(message));
}

// A picture or text message takes the run's as it is now, as its changes
// since what the page was sent last; while no run is attached, it keeps its bytes.
void WebSocketSession::Fill(Outgoing& message) {
  if (!runState_) return;
  if (message.kind == Outgoing::Kind::Picture)
    message.bytes = runState_->NextPicture();
  else if (message.kind == Outgoing::Kind::Text)
    message.bytes = runState_->NextText(textForm_);
}

// The picture and text waiting behind a write take the run's as they are now,
// so that its last screen still goes out once the run is let go.
void WebSocketSession::TakeWaiting() {
  for (auto waiting = out_.begin() + (writing_ ? 1 : 0); waiting != out_.end(); ++waiting)
    Fill(*waiting);
}

// Room is needed for a newer connection, the first message is late, or the
// page has read nothing for too long: the connection ends at once.
void WebSocketSession::Drop() {
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

void WebSocketSession::Opened() {
  open_ = true;
  Read();
}

// Once the page has said which run it wants, the server's one heartbeat pings
// it, not a timer of its own: a class of idle pages wakes the server once a
// beat, not once a page. Until then the first message's own time limit holds.
void WebSocketSession::JoinHeartbeat() {
  pongs_.emplace(beast::get_lowest_layer(ws_).socket().native_handle());
  ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::pong)
      pongs_->Ponged();
    else
      heard_ = true;
  });
  beat_ = loop_.heartbeat.Join(ws_.get_executor(), [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->Beat();
  });
}

// A page that has sent nothing since the last beat's ping, not even its answer,
// has lost its connection: it is cut, 15 to 30 s after it fell silent.
void WebSocketSession::Beat() {
  if (!open_) return;
  if (!pongs_->Heard(heard_)) return Drop();
  heard_ = false;
  // The page's first message from the server is its welcome or its end.
  if (out_.empty() && run_)
    Queue({Outgoing::Kind::Bytes, {static_cast<std::uint8_t>(PageMessage::Heartbeat)}});
  if (pinging_ || closing_) return;
  pinging_ = true;
  pongs_->Pinged();
  ws_.async_ping({}, [self = shared_from_this()](beast::error_code) {
    self->pinging_ = false;
    self->Pump();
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

// The messages that go out together when they wait together.
bool WebSocketSession::Joins(Outgoing::Kind kind) {
  using Kind = Outgoing::Kind;
  return kind == Kind::Picture || kind == Kind::Text || kind == Kind::Taken || kind == Kind::Beep;
}

// A key's "taken", and the picture it changed, wait a moment for its text: the
// text follows once the program waits again. Anything else behind them goes at once.
bool WebSocketSession::HoldTaken() {
  if (takenDue_) return false;
  bool taken = false;
  for (const Outgoing& each : out_) {
    if (!Joins(each.kind) || each.kind == Outgoing::Kind::Text) return false;
    taken = taken || each.kind == Outgoing::Kind::Taken;
  }
  if (!taken) return false;
  if (holding_) return true;
  holding_ = true;
  takenHold_.expires_after(kTakenHold);
  takenHold_.async_wait([weak = weak_from_this()](beast::error_code error) {
    auto self = weak.lock();
    if (!self || error) return;
    self->holding_ = false;
    self->takenDue_ = true;
    self->Pump();
  });
  return true;
}

// The picture, text, "taken" and beep at the front become one message: a frame
// of them where there are several.
void WebSocketSession::Bundle() {
  std::vector<std::vector<std::uint8_t>> parts;
  auto end = out_.begin();
  for (; end != out_.end() && Joins(end->kind); ++end) {
    Fill(*end);
    if (!end->bytes.empty()) parts.push_back(std::move(end->bytes));
  }
  bool taken = std::any_of(out_.begin(), end,
                           [](const Outgoing& each) { return each.kind == Outgoing::Kind::Taken; });
  out_.erase(out_.begin(), end);
  if (taken) {
    takenDue_ = false;
    if (holding_) takenHold_.cancel();
    holding_ = false;
  }
  bool fits = std::all_of(parts.begin(), parts.end(),
                          [](const auto& part) { return part.size() <= kMostInFrame; });
  if (parts.size() < 2 || !fits) {
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
      out_.push_front({Outgoing::Kind::Bytes, std::move(*part)});
    return;
  }
  std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(PageMessage::Frame)};
  for (const auto& part : parts) {
    if (part.size() >= 0x80) frame.push_back(static_cast<std::uint8_t>(0x80 | part.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(part.size()));
    frame.insert(frame.end(), part.begin(), part.end());
  }
  out_.push_front({Outgoing::Kind::Bytes, std::move(frame)});
}

void WebSocketSession::Pump() {
  while (!writing_ && !out_.empty() && open_) {
    Outgoing& next = out_.front();
    if (next.kind == Outgoing::Kind::Close) {
      // A close waits for the ping going out: the two may not overlap.
      if (pinging_) return;
      Writing();
      ws_.async_close(next.code, [self = shared_from_this()](beast::error_code) {
        self->stalled_.cancel();
        self->writing_ = false;
        self->open_ = false;
        self->out_.clear();
      });
      return;
    }
    if (Joins(next.kind)) {
      if (HoldTaken()) return;
      Bundle();
      continue;
    }
    Writing();
    ws_.async_write(asio::buffer(next.bytes),
                    [self = shared_from_this()](beast::error_code error, std::size_t) {
                      self->stalled_.cancel();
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

// A write that the page does not take in within the silence limit ends its connection.
void WebSocketSession::Writing() {
  writing_ = true;
  stalled_.expires_after(kSilenceLimit);
  stalled_.async_wait([weak = weak_from_this()](beast::error_code error) {
    if (auto self = weak.lock(); self && !error) self->Drop();
  });
}

void WebSocketSession::OnRead(beast::error_code error) {
  if (error) {
    // The connection is gone: the page went away, fell silent or broke the protocol. A
    // page that broke it is not coming back.
    open_ = false;
    state_.waiting.Remove(waiting_);
    firstMessage_.cancel();
    stalled_.cancel();
    if (error.category() == websocket::make_error_code(websocket::error::closed).category() &&
        error != websocket::error::closed)
      parting_ = Parting::Broken;
    loop_.heartbeat.Leave(beat_);
    if (auto run = std::move(run_)) run->Lost(this, parting_);
    runState_ = nullptr;
    return;
  }
  heard_ = true;
  auto data = static_cast<const std::uint8_t*>(in_.cdata().data());
  std::span<const std::uint8_t> message(data, ws_.got_binary() ? in_.size() : 0);
  auto kind = message.empty() ? KeyMessage{} : static_cast<KeyMessage>(message[0]);
  auto body = message.empty() ? message : message.subspan(1);
  bool sound = true;
  if (!greeted_) {
    sound = kind == KeyMessage::Hello;
    if (sound) {
      greeted_ = true;
      state_.waiting.Remove(waiting_);
      firstMessage_.cancel();
      JoinHeartbeat();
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
  if (auto run = state_.FindRun(secret))
    return run->Handover(std::string(secret), shared_from_this(), loop_);
  NotResumed(std::string(secret));
}

void WebSocketSession::NotResumed(std::string secret) {
  if (auto end = state_.ended.Find(secret, std::chrono::steady_clock::now()))
    return End(end->reason, end->status, end->failure);
  // Whatever the secret, the same answer: a guess learns nothing.
  if (!secret.empty()) return End(EndReason::Gone, 0, {});
  // A student is never kept out by runs that wait for their page: the oldest gives way.
  if (state_.Full()) state_.waitingRuns.DropOldest();
  if (!state_.TakePlace()) return End(EndReason::ServerFull, 0, {});
  Run::Start(state_, loop_, shared_from_this());
}

void StartWebSocketSession(asio::ip::tcp::socket socket, http::request<http::empty_body> request,
                           ServerState& state, Loop& loop) {
  if (&socket.get_executor().context() == &loop.io) {
    std::make_shared<WebSocketSession>(std::move(socket), state, loop)->Accept(std::move(request));
    return;
  }
  // The connection moves to its loop: its descriptor is taken out of this loop's socket and put
  // into one of that loop's, where the upgrade already read is answered.
  boost::system::error_code error;
  auto protocol = socket.local_endpoint(error).protocol();
  int descriptor = error ? -1 : socket.release(error);
  if (error || descriptor < 0) {
    ServerState::PageLeft(loop);
    return;
  }
  asio::post(loop.io, [descriptor, protocol, request = std::move(request), &state,
                       &loop]() mutable {
    asio::ip::tcp::socket moved(loop.io);
    boost::system::error_code assigned;
    moved.assign(protocol, descriptor, assigned);
    if (assigned) {
      ::close(descriptor);
      ServerState::PageLeft(loop);
      return;
    }
    std::make_shared<WebSocketSession>(std::move(moved), state, loop)->Accept(std::move(request));
  });
}

}  // namespace console::web
