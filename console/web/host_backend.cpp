#include "console/web/host_backend.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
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
  WebBackend(int channel, int output)
      : channel_(channel),
        output_(output, STDERR_FILENO, "run " + std::to_string(::getpid()) + ": ") {}

  // The page shows the graphics mode from the start, and keeps the last picture at the end.
  bool EnterGraphicsMode() override { return true; }
  void RestoreDisplay() override {
    SendHeldText();
    output_.Finish();
  }

  void Show(const console_link::Pixels& pixels) override {
    Send(Pack(pixels));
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
    if (closed_) {
      input.quit = true;
      return;
    }
    std::vector<pollfd> polled;
    for (int fd : watch) polled.push_back({fd, POLLIN, 0});
    polled.push_back({output_.WatchedFd(), POLLIN, 0});
    polled.push_back({channel_, POLLIN, 0});
    bool events = console::host::PollUntil(polled, deadline) > 0;
    input.watchedReady = console::host::EventsAmongFirst(polled, watch.size());
    if (!events) return;
    if (polled[polled.size() - 2].revents != 0) output_.Relay();
    if (polled.back().revents != 0) Receive(input);
  }

 private:
  void SendHeldText() {
    if (!heldSince_) return;
    heldSince_.reset();
    sent_ = held_;
    Send(sent_);
  }

  void Send(const ChannelPacket& packet) {
    if (!closed_ && !SendPacket(channel_, packet, SendMode::Wait)) closed_ = true;
  }

  void Receive(host::Input& input) {
    bool open = ReceivePackets(channel_, [&input](ChannelPacket packet) {
      if (auto* keys = std::get_if<ChannelKeys>(&packet))
        input.keys.insert(input.keys.end(), keys->keys.begin(), keys->keys.end());
    });
    if (!open) {
      closed_ = true;
      input.quit = true;
    }
  }

  int channel_;
  ProgramOutput output_;
  common::ScreenLines sent_;  // the text last sent: blank at first, as the page starts
  common::ScreenLines held_;  // the text of the pictures since, while heldSince_ is set
  std::optional<std::chrono::steady_clock::time_point> heldSince_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<console::host::Backend> MakeWebBackend(int channel, int output) {
  return std::make_unique<WebBackend>(channel, output);
}

}  // namespace console::web
