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
#include "console/web/row_changes.h"
#include "console/web/run.h"
#include "console/web/run_folder.h"
#include "console/web/text_message.h"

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

class Session : public RunOwner, public std::enable_shared_from_this<Session> {
 public:
  Session(asio::ip::tcp::socket socket, ServerState& state)
      : ws_(std::move(socket)),
        state_(state),
        channel_(ws_.get_executor()),
        idle_(ws_.get_executor()),
        kill_(ws_.get_executor()) {}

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

  void RunEnded(int waitStatus) override {
    ended_ = true;
    idle_.cancel();
    kill_.cancel();
    DrainChannel();
    beast::error_code ignored;
    channel_.close(ignored);
    RemoveRunFolder(folder_);
    int status = console::host::StatusOf(waitStatus);
    std::fprintf(stderr, "console: run %d ended with status %d\n", static_cast<int>(pid_), status);
    End(reason_.value_or(EndReason::ProgramEnded), status);
  }

  void StopRun(EndReason reason) override {
    if (!reason_) reason_ = reason;
    Stop();
  }

 private:
  struct Outgoing {
    enum class Kind { Picture, Text, Bytes, Close } kind;
    std::vector<std::uint8_t> bytes;
    websocket::close_code code = websocket::close_code::normal;
  };

  void Opened() {
    open_ = true;
    Read();
    if (state_.stopping) return End(EndReason::ServerStopping, 0);
    if (state_.Full()) return End(EndReason::ServerFull, 0);
    std::string why;
    auto folder = MakeRunFolder(state_.options.lessons, state_.options.runsParent, why);
    StartedRun run;
    if (folder) run = StartRun(*folder, state_.options.program, state_.options.confinement, why);
    if (run.pid < 0) {
      if (folder) RemoveRunFolder(*folder);
      std::fprintf(stderr, "console: %s\n", why.c_str());
      return End(EndReason::CannotStart, 1);
    }
    folder_ = *folder;
    pid_ = run.pid;
    started_ = true;
    state_.runs[pid_] = shared_from_this();
    std::fprintf(stderr, "console: run %d started in %s\n", static_cast<int>(pid_),
                 folder_.c_str());
    channel_.assign(run.channel);
    ReadChannel();
    ArmIdle();
  }

  void Read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->OnRead(error);
    });
  }

  void OnRead(beast::error_code error) {
    if (error) {
      // The tab closed, or its frames broke the protocol: the library has closed the connection.
      open_ = false;
      Stop();
      return;
    }
    auto data = static_cast<const std::uint8_t*>(in_.cdata().data());
    auto keys = ws_.got_binary() ? DecodeKeyMessage(std::span<const std::uint8_t>(data, in_.size()))
                                 : std::nullopt;
    in_.consume(in_.size());
    if (!keys) {
      std::fprintf(stderr, "console: a run's page sent a message that breaks the protocol\n");
      Queue({Outgoing::Kind::Close, {}, websocket::close_code::policy_error});
      Stop();
      return;
    }
    if (!keys->empty() && started_ && !stopping_) {
      SendKeys(*keys);
      ArmIdle();
    }
    Read();
  }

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
        std::copy(message_.begin() + 1, message_.end(), latest_.begin());
        QueueLatest(Outgoing::Kind::Picture);
      } else if (kind == ChannelMessage::Text) {
        auto lines = FromChannelText(std::span<const std::uint8_t>(message_.data(), got));
        if (lines) {
          latestText_ = std::move(*lines);
          QueueLatest(Outgoing::Kind::Text);
        }
      } else if (kind == ChannelMessage::Failure) {
        failure_.assign(message_.begin() + 1, message_.begin() + got);
      } else if (kind == ChannelMessage::Beep) {
        Queue({Outgoing::Kind::Bytes, {static_cast<std::uint8_t>(PageMessage::Beep)}});
      }
    }
  }

  void ArmIdle() {
    idle_.expires_after(state_.options.idleLimit);
    idle_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->StopRun(EndReason::Idle);
    });
  }

  // Asks the run to end: its host sees the channel close, ends its program and exits.
  void Stop() {
    if (!started_ || stopping_ || ended_) return;
    stopping_ = true;
    idle_.cancel();
    ::shutdown(channel_.native_handle(), SHUT_RDWR);
    kill_.expires_after(kEndGrace);
    kill_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && !self->ended_) ::kill(self->pid_, SIGKILL);
    });
  }

  void End(EndReason reason, int status) {
    std::string sentence = EndSentence(reason, status, state_.options.idleLimit, failure_);
    std::vector<std::uint8_t> message{static_cast<std::uint8_t>(PageMessage::End),
                                      static_cast<std::uint8_t>(status)};
    message.insert(message.end(), sentence.begin(), sentence.end());
    Queue({Outgoing::Kind::Bytes, std::move(message)});
    Queue({Outgoing::Kind::Close, {}, websocket::close_code::normal});
  }

  // The pictures waiting to be sent make one message: the rows changed since
  // the last one sent; so do the texts, and their announcements add up.
  void QueueLatest(Outgoing::Kind kind) {
    for (auto waiting = out_.begin() + (writing_ ? 1 : 0); waiting != out_.end(); ++waiting)
      if (waiting->kind == kind) return;
    Queue({kind, {}});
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
      if (next.kind == Outgoing::Kind::Picture) {
        next.bytes = PictureMessage(shown_, latest_);
        shown_ = latest_;
        if (next.bytes.empty()) {
          out_.pop_front();
          continue;
        }
      } else if (next.kind == Outgoing::Kind::Text) {
        next.bytes = PageText(shownText_, latestText_);
        shownText_ = latestText_;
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
  asio::posix::stream_descriptor channel_;
  asio::steady_timer idle_;
  asio::steady_timer kill_;
  beast::flat_buffer in_;
  std::array<std::uint8_t, kMaxChannelMessage> message_{};
  std::deque<Outgoing> out_;
  PackedPicture shown_{};  // what the page shows: black at first
  PackedPicture latest_{};
  common::ScreenLines shownText_;  // the text the page has: blank at first
  common::ScreenLines latestText_;
  std::filesystem::path folder_;
  std::string failure_;  // the program's sentence about its failure
  pid_t pid_ = -1;
  std::optional<EndReason> reason_;
  bool open_ = false;     // the WebSocket is open
  bool closing_ = false;  // its close is queued: nothing more goes out
  bool writing_ = false;
  bool started_ = false;   // the run's process was started
  bool stopping_ = false;  // it was told to end
  bool ended_ = false;     // it has ended and been reaped
};

}  // namespace

void StartSession(asio::ip::tcp::socket socket, http::request<http::empty_body> request,
                  ServerState& state) {
  std::make_shared<Session>(std::move(socket), state)->Accept(std::move(request));
}

}  // namespace console::web
