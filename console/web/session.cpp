#include "console/web/session.h"

#include <signal.h>
#include <sys/socket.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "console/host/exit_status.h"
#include "console/web/channel.h"
#include "console/web/key_message.h"
#include "console/web/page_protocol.h"
#include "console/web/run.h"
#include "console/web/run_folder.h"
#include "console/web/run_state.h"
#include "console/web/text_message.h"
#include "console/web/token.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

// How long a run may take to end once told to, before its host is killed.
constexpr auto kEndGrace = 5s;
constexpr auto kHandshakeTime = 30s;
// A page that sends nothing for this long, not even the answer to the ping
// that goes out halfway through it, has lost its connection.
constexpr auto kSilenceLimit = 30s;
// How often the page hears from the server, so that it can tell a silent one.
constexpr auto kHeartbeatEvery = 15s;
// A page that says goodbye may be reloading: its run waits this long for it.
constexpr auto kGoodbyeGrace = 3s;
constexpr std::size_t kNumberSize = 4;

// How a connection ended.
enum class Parting {
  Lost,     // it broke or fell silent: the page may come back
  Goodbye,  // the page said it is going away, as at a reload or a closed tab
  Broken,   // the page broke the protocol: it is not coming back
};

void PutNumber(std::vector<std::uint8_t>& message, std::uint32_t number) {
  for (int shift = 24; shift >= 0; shift -= 8)
    message.push_back(static_cast<std::uint8_t>(number >> shift));
}

std::uint32_t NumberAt(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

class Session;

// One WebSocket from a page. Its first message says which run it wants: a
// new one, or the one whose secret it holds.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::ip::tcp::socket socket, ServerState& state)
      : ws_(std::move(socket)), state_(state), heartbeat_(ws_.get_executor()) {}

  void Accept(http::request<http::empty_body> request) {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(
        websocket::stream_base::timeout{kHandshakeTime, websocket::stream_base::none(), false});
    websocket::permessage_deflate deflate;
    deflate.server_enable = true;
    ws_.set_option(deflate);
    // The answer names the server, not the library that serves it nor its version.
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, kServerName);
    }));
    ws_.read_message_max(kMaxKeyMessage);
    ws_.binary(true);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (!error) self->Opened();
    });
  }

  // The run this page now shows: its whole picture goes out, over black, and its whole text.
  void Attach(std::shared_ptr<Session> session, std::string_view secret, RunState& run) {
    session_ = std::move(session);
    run_ = &run;
    std::vector<std::uint8_t> welcome{static_cast<std::uint8_t>(PageMessage::Welcome)};
    PutNumber(welcome, run.Taken());
    welcome.insert(welcome.end(), secret.begin(), secret.end());
    Queue({Outgoing::Kind::Bytes, std::move(welcome)});
    QueueLatest(Outgoing::Kind::Picture);
    QueueLatest(Outgoing::Kind::Text);
  }

  // Another page has taken the run over.
  void Detach() {
    session_.reset();
    run_ = nullptr;
    Queue({Outgoing::Kind::Bytes, {static_cast<std::uint8_t>(PageMessage::Elsewhere)}});
    Queue({Outgoing::Kind::Close, {}, websocket::close_code::normal});
  }

  void End(EndReason reason, int status, std::string_view failure) {
    TakeWaiting();
    session_.reset();
    run_ = nullptr;
    std::string sentence = EndSentence(reason, status, state_.options.idleLimit, failure);
    std::vector<std::uint8_t> message{static_cast<std::uint8_t>(PageMessage::End),
                                      static_cast<std::uint8_t>(status)};
    message.insert(message.end(), sentence.begin(), sentence.end());
    Queue({Outgoing::Kind::Bytes, std::move(message)});
    Queue({Outgoing::Kind::Close, {}, websocket::close_code::normal});
  }

  void Beep() { Queue({Outgoing::Kind::Bytes, {static_cast<std::uint8_t>(PageMessage::Beep)}}); }

  // Tells the page the last key number its run has taken.
  void Taken(std::uint32_t number) {
    std::vector<std::uint8_t> message{static_cast<std::uint8_t>(PageMessage::Taken)};
    PutNumber(message, number);
    bool lastInFlight = writing_ && out_.size() == 1;
    if (!out_.empty() && out_.back().kind == Outgoing::Kind::Taken && !lastInFlight)
      out_.back().bytes = std::move(message);
    else
      Queue({Outgoing::Kind::Taken, std::move(message)});
  }

  void QueuePicture() { QueueLatest(Outgoing::Kind::Picture); }
  void QueueText() { QueueLatest(Outgoing::Kind::Text); }

 private:
  struct Outgoing {
    enum class Kind { Picture, Text, Taken, Bytes, Close } kind;
    std::vector<std::uint8_t> bytes;
    websocket::close_code code = websocket::close_code::normal;
  };

  // The pictures waiting to be sent make one message: the rows changed since
  // the last one sent; so do the texts, and their announcements add up.
  void QueueLatest(Outgoing::Kind kind) {
    for (auto waiting = out_.begin() + (writing_ ? 1 : 0); waiting != out_.end(); ++waiting)
      if (waiting->kind == kind) return;
    Queue({kind, {}});
  }

  // A picture or text message takes the run's as it is now, as its changes
  // since what the page was sent last; while no run is attached, it keeps its bytes.
  void Fill(Outgoing& message) {
    if (!run_) return;
    if (message.kind == Outgoing::Kind::Picture)
      message.bytes = run_->NextPicture();
    else if (message.kind == Outgoing::Kind::Text)
      message.bytes = run_->NextText();
  }

  // The picture and text waiting behind a write take the run's as they are now,
  // so that its last screen still goes out once the run is let go.
  void TakeWaiting() {
    for (auto waiting = out_.begin() + (writing_ ? 1 : 0); waiting != out_.end(); ++waiting)
      Fill(*waiting);
  }

  void Opened() {
    open_ = true;
    ws_.set_option(websocket::stream_base::timeout{kHandshakeTime, kSilenceLimit, true});
    Read();
    Heartbeat();
  }

  void Heartbeat() {
    heartbeat_.expires_after(kHeartbeatEvery);
    heartbeat_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (error || !self->open_) return;
      if (self->out_.empty())
        self->Queue({Outgoing::Kind::Bytes, {static_cast<std::uint8_t>(PageMessage::Heartbeat)}});
      self->Heartbeat();
    });
  }

  void Read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->OnRead(error);
    });
  }

  void OnRead(beast::error_code error);
  void Hello(std::string_view secret);

  void BrokeProtocol() {
    std::fprintf(stderr, "console: a run's page sent a message that breaks the protocol\n");
    parting_ = Parting::Broken;
    Queue({Outgoing::Kind::Close, {}, websocket::close_code::policy_error});
  }

  void Queue(Outgoing message) {
    if (!open_ || closing_) return;
    if (message.kind == Outgoing::Kind::Close) closing_ = true;
    out_.push_back(std::move(message));
    Pump();
  }

  void Pump() {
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

  websocket::stream<beast::tcp_stream> ws_;
  ServerState& state_;
  asio::steady_timer heartbeat_;
  beast::flat_buffer in_;
  std::deque<Outgoing> out_;
  std::shared_ptr<Session> session_;
  RunState* run_ = nullptr;  // what the run and this page keep in step, while it is attached
  bool open_ = false;        // the WebSocket is open
  bool closing_ = false;     // its close is queued: nothing more goes out
  bool writing_ = false;
  bool greeted_ = false;  // the page has said which run it wants
  Parting parting_ = Parting::Lost;
};

// One run: its host process, its folder and its picture. It outlives its
// connection: a page that comes back with its secret gets it again.
class Session : public RunOwner, public std::enable_shared_from_this<Session> {
 public:
  Session(ServerState& state, asio::any_io_executor executor, std::string secret)
      : state_(state),
        secret_(std::move(secret)),
        channel_(executor),
        idle_(executor),
        kill_(executor),
        resume_(executor) {}

  // Starts a run for `page`; the page is told why when it cannot.
  static void Start(ServerState& state, asio::any_io_executor executor,
                    const std::shared_ptr<Connection>& page) {
    auto secret = NewToken();
    std::string why = "no random source for the run's secret";
    std::optional<std::filesystem::path> folder;
    if (secret) folder = MakeRunFolder(state.options.lessons, state.options.runsParent, why);
    StartedRun run;
    if (folder) run = StartRun(*folder, state.options.program, state.options.confinement, why);
    if (run.pid < 0) {
      if (folder) RemoveRunFolder(*folder);
      std::fprintf(stderr, "console: %s\n", why.c_str());
      return page->End(EndReason::CannotStart, 1, {});
    }
    auto session = std::make_shared<Session>(state, executor, std::move(*secret));
    session->folder_ = *folder;
    session->pid_ = run.pid;
    state.runs[run.pid] = session;
    std::fprintf(stderr, "console: run %d started in %s\n", static_cast<int>(run.pid),
                 folder->c_str());
    session->channel_.assign(run.channel);
    session->ReadChannel();
    session->ArmIdle();
    session->page_ = page;
    session->run_.Attach(std::chrono::steady_clock::now());
    page->Attach(session, session->secret_, session->run_);
  }

  bool Resume(std::string_view secret, const std::shared_ptr<Connection>& page) override {
    if (stopping_ || ended_ || !SameToken(secret, secret_)) return false;
    resume_.cancel();
    if (page_) {
      std::fprintf(stderr, "console: run %d moved to another tab\n", static_cast<int>(pid_));
      page_->Detach();
    } else {
      std::fprintf(stderr, "console: run %d resumed\n", static_cast<int>(pid_));
    }
    page_ = page;
    bool beeping = run_.Attach(std::chrono::steady_clock::now());
    page->Attach(shared_from_this(), secret_, run_);
    if (beeping) page->Beep();
    return true;
  }

  // `page`'s connection has closed; unless it broke the protocol, the run waits for a page
  // to come back.
  void Lost(const Connection* page, Parting parting) {
    if (page_.get() != page) return;
    page_.reset();
    if (stopping_ || ended_) return;
    if (parting == Parting::Broken) return StopRun(EndReason::TabClosed);
    bool goodbye = parting == Parting::Goodbye;
    if (!goodbye)
      std::fprintf(stderr, "console: run %d lost its connection\n", static_cast<int>(pid_));
    resume_.expires_after(goodbye ? std::chrono::milliseconds(kGoodbyeGrace)
                                  : state_.options.resumeLimit);
    resume_.async_wait([self = shared_from_this(), goodbye](beast::error_code error) {
      if (!error) self->StopRun(goodbye ? EndReason::TabClosed : EndReason::NotResumed);
    });
  }

  // Key message `number` from the page; one already taken is dropped.
  void TakeKeys(std::uint32_t number, const std::vector<console_link::KeyRecord>& keys) {
    if (run_.TakeKeys(number) && !keys.empty() && !stopping_ && !ended_) {
      SendKeys(keys);
      ArmIdle();
    }
    if (page_) page_->Taken(run_.Taken());
  }

  void RunEnded(int waitStatus) override {
    ended_ = true;
    idle_.cancel();
    kill_.cancel();
    resume_.cancel();
    DrainChannel();
    beast::error_code ignored;
    channel_.close(ignored);
    RemoveRunFolder(folder_);
    int status = console::host::StatusOf(waitStatus);
    EndReason reason = reason_.value_or(EndReason::ProgramEnded);
    std::fprintf(stderr, "console: run %d ended: %s\n", static_cast<int>(pid_),
                 EndLogLine(reason, status).c_str());
    if (page_) page_->End(reason, status, failure_);
    page_.reset();
  }

  void StopRun(EndReason reason) override {
    if (!reason_) reason_ = reason;
    Stop();
  }

 private:
  // Keys the run cannot take at once are dropped, as a full keyboard buffer drops them.
  void SendKeys(const std::vector<console_link::KeyRecord>& keys) {
    std::vector<std::uint8_t> message{static_cast<std::uint8_t>(ChannelMessage::Keys)};
    for (console_link::KeyRecord key : keys) {
      message.push_back(key.code);
      message.push_back(key.scan);
    }
    [[maybe_unused]] ssize_t ignored = ::send(channel_.native_handle(), message.data(),
                                              message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }

  void ReadChannel() {
    channel_.async_wait(asio::posix::descriptor::wait_read,
                        [self = shared_from_this()](beast::error_code error) {
                          if (!error && self->DrainChannel()) self->ReadChannel();
                        });
  }

  // Takes every message waiting on the channel; false once the run has closed its end.
  bool DrainChannel() {
    if (!channel_.is_open()) return false;
    for (;;) {
      ssize_t got =
          ::recv(channel_.native_handle(), message_.data(), message_.size(), MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return true;
      if (got <= 0) return false;
      auto kind = static_cast<ChannelMessage>(message_[0]);
      if (kind == ChannelMessage::Picture && got == static_cast<ssize_t>(kMaxChannelMessage)) {
        PackedPicture picture;
        std::copy(message_.begin() + 1, message_.end(), picture.begin());
        run_.SetPicture(picture);
        if (page_) page_->QueuePicture();
      } else if (kind == ChannelMessage::Text) {
        if (auto lines = FromChannelText(std::span<const std::uint8_t>(message_.data(), got))) {
          run_.SetText(std::move(*lines));
          if (page_) page_->QueueText();
        }
      } else if (kind == ChannelMessage::Failure) {
        failure_.assign(message_.begin() + 1, message_.begin() + got);
      } else if (kind == ChannelMessage::Beep) {
        run_.Beeped(std::chrono::steady_clock::now());
        if (page_) page_->Beep();
      }
    }
  }

  // The idle limit counts from the last key, whether a page is connected or not.
  void ArmIdle() {
    idle_.expires_after(state_.options.idleLimit);
    idle_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->StopRun(EndReason::Idle);
    });
  }

  // Asks the run to end: its host sees the channel close, ends its program and exits.
  void Stop() {
    if (stopping_ || ended_) return;
    stopping_ = true;
    idle_.cancel();
    resume_.cancel();
    ::shutdown(channel_.native_handle(), SHUT_RDWR);
    kill_.expires_after(kEndGrace);
    kill_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && !self->ended_) ::kill(self->pid_, SIGKILL);
    });
  }

  ServerState& state_;
  std::string secret_;
  asio::posix::stream_descriptor channel_;
  asio::steady_timer idle_;
  asio::steady_timer kill_;
  asio::steady_timer resume_;  // while no page is connected
  std::array<std::uint8_t, kMaxChannelMessage> message_{};
  RunState run_;
  std::shared_ptr<Connection> page_;  // the page that shows the run, while one does
  std::filesystem::path folder_;
  std::string failure_;  // the program's sentence about its failure
  pid_t pid_ = -1;
  std::optional<EndReason> reason_;
  bool stopping_ = false;  // it was told to end
  bool ended_ = false;     // it has ended and been reaped
};

void Connection::OnRead(beast::error_code error) {
  if (error) {
    // The connection is gone: the page went away, fell silent or broke the protocol. A
    // page that broke it is not coming back.
    open_ = false;
    if (error.category() == websocket::make_error_code(websocket::error::closed).category() &&
        error != websocket::error::closed)
      parting_ = Parting::Broken;
    heartbeat_.cancel();
    if (auto session = std::move(session_)) session->Lost(this, parting_);
    run_ = nullptr;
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
    if (keys && session_) session_->TakeKeys(NumberAt(body.data()), *keys);
  } else {
    sound = false;
  }
  in_.consume(in_.size());
  if (!sound) BrokeProtocol();
  Read();
}

void Connection::Hello(std::string_view secret) {
  if (state_.stopping) return End(EndReason::ServerStopping, 0, {});
  auto self = shared_from_this();
  // Every run is asked, so the time taken says nothing about which secret came close.
  bool resumed = false;
  for (auto& [pid, owner] : state_.runs) resumed = owner->Resume(secret, self) || resumed;
  if (resumed) return;
  if (state_.Full()) return End(EndReason::ServerFull, 0, {});
  Session::Start(state_, ws_.get_executor(), self);
}

void StartSession(asio::ip::tcp::socket socket, http::request<http::empty_body> request,
                  ServerState& state) {
  std::make_shared<Connection>(std::move(socket), state)->Accept(std::move(request));
}

}  // namespace console::web
