#include "console/web/host_backend.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console/common/screen_text.h"
#include "console/host/poll_until.h"
#include "console/web/channel.h"
#include "console/web/host_output.h"
#include "console/web/row_changes.h"

namespace console::web {
namespace {

// The longest the screen's text waits behind its picture for the program to
// stop drawing, well inside the quarter second an announcement may take.
constexpr auto kLongestTextHold = std::chrono::milliseconds(150);

class WebBackend : public host::Backend {
 public:
  WebBackend(int channel, int output, Outliving* outliving)
      : channel_(channel),
        outliving_(outliving),
        output_(output, STDERR_FILENO, "run " + std::to_string(::getpid()) + ": ") {}

  // The page shows the graphics mode from the start, and keeps the last picture at the end.
  bool EnterGraphicsMode() override { return true; }
  void RestoreDisplay() override {
    SendHeldText();
    output_.Finish();
  }

  void Show(const console_link::Pixels& pixels) override {
    picture_ = Pack(pixels);
    Send(picture_);
    // The text follows its picture, so the page announces what it already shows;
    // it waits for the program to stop drawing, so that a line printed over two
    // frames is said whole, but never longer than kLongestTextHold.
    common::ScreenLines lines = common::ReadLines(pixels);
    auto now = std::chrono::steady_clock::now();
    if (lines != sent_) {
      if (!heldSince_) heldSince_ = now;
      held_ = std::move(lines);
    } else {
      heldSince_.reset();
    }
    if (heldSince_ && now - *heldSince_ >= kLongestTextHold) SendHeldText();
  }

  void ProgramWaits() override { SendHeldText(); }

  void Beep() override { Send(ChannelBeep{}); }

  // The page shows the sentence, under the last picture sent just before it,
  // when the run ends, which it does at once.
  bool ShowFailure(std::string_view sentence) override {
    SendHeldText();
    Send(ChannelFailure{std::string(sentence)});
    return false;
  }

  void Wait(std::span<const int> watch, host::Moment deadline, host::Input& input) override {
    if (closed_ && !waitingUntil_) {
      input.quit = true;
      return;
    }
    if (waitingUntil_ && std::chrono::steady_clock::now() >= *waitingUntil_) {
      std::fprintf(stderr, "console: no server took back the run of host %d\n",
                   static_cast<int>(::getpid()));
      outliving_->abandoned = true;
      waitingUntil_.reset();
      input.quit = true;
      return;
    }
    // While no server holds the run, the program's output still goes to the
    // log, and the host's socket is watched for a new server.
    std::vector<pollfd> polled;
    for (int fd : watch) polled.push_back({fd, POLLIN, 0});
    polled.push_back({output_.WatchedFd(), POLLIN, 0});
    polled.push_back({waitingUntil_ ? outliving_->socket.fd() : channel_, POLLIN, 0});
    host::Moment until = waitingUntil_ ? std::min(deadline, *waitingUntil_) : deadline;
    bool events = console::host::PollUntil(polled, until) > 0;
    input.watchedReady = console::host::EventsAmongFirst(polled, watch.size());
    if (!events) return;
    if (polled[polled.size() - 2].revents != 0) output_.Relay();
    if (polled.back().revents == 0) return;
    if (waitingUntil_)
      TakeServer();
    else
      Receive(input);
  }

 private:
  void SendHeldText() {
    if (!heldSince_) return;
    heldSince_.reset();
    sent_ = held_;
    Send(sent_);
  }

  void Send(const ChannelPacket& packet) {
    if (!closed_ && !SendPacket(channel_, packet, SendMode::Wait)) Lose();
  }

  void Receive(host::Input& input) {
    bool open = ReceivePackets(channel_, [this, &input](ChannelPacket packet) {
      if (auto* keys = std::get_if<ChannelKeys>(&packet)) {
        input.keys.insert(input.keys.end(), keys->keys.begin(), keys->keys.end());
        kept_.taken = keys->number;
      } else if (auto* kept = std::get_if<ChannelKept>(&packet))
        kept_ = std::move(*kept);
      else if (std::holds_alternative<ChannelEnd>(packet))
        ending_ = true;
    });
    if (!open) Lose();
    if (closed_ && !waitingUntil_) input.quit = true;
  }

  // The server has gone. Unless it ended the run, the run waits for a new one.
  void Lose() {
    closed_ = true;
    if (ending_ || outliving_ == nullptr || kept_.secret.empty()) return;
    std::fprintf(stderr, "console: host %d waits for a new server\n", static_cast<int>(::getpid()));
    waitingUntil_ = std::chrono::steady_clock::now() + outliving_->limit;
  }

  // A new server has connected: it is told what the run kept, and shown the screen.
  void TakeServer() {
    int server = outliving_->socket.Accept();
    if (server < 0) return;
    ::close(channel_);
    channel_ = server;
    closed_ = false;
    waitingUntil_.reset();
    std::fprintf(stderr, "console: host %d taken back by a new server\n",
                 static_cast<int>(::getpid()));
    Send(kept_);
    Send(picture_);
    if (heldSince_) sent_ = held_;
    heldSince_.reset();
    Send(sent_);
  }

  int channel_;
  Outliving* outliving_;  // while the run may outlive its server
  ProgramOutput output_;
  ChannelKept kept_;  // what a new server is to be told
  PackedPicture picture_{};
  bool ending_ = false;  // the server ends the run
  // While the server has gone without ending the run, how long it waits for a new one.
  std::optional<host::Moment> waitingUntil_;
  common::ScreenLines sent_;  // the text last sent: blank at first, as the page starts
  common::ScreenLines held_;  // the text of the pictures since, while heldSince_ is set
  std::optional<std::chrono::steady_clock::time_point> heldSince_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<console::host::Backend> MakeWebBackend(int channel, int output,
                                                       Outliving* outliving) {
  return std::make_unique<WebBackend>(channel, output, outliving);
}

}  // namespace console::web
