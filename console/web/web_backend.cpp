#include "console/web/web_backend.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "console/common/screen_text.h"
#include "console/host/poll_until.h"
#include "console/web/channel.h"
#include "console/web/row_changes.h"
#include "console/web/text_message.h"

namespace console::web {
namespace {

// The longest the screen's text waits behind its picture for the program to
// stop drawing, well inside the quarter second an announcement may take.
constexpr auto kLongestTextHold = std::chrono::milliseconds(150);

class WebBackend : public host::Backend {
 public:
  explicit WebBackend(int channel) : channel_(channel) {}

  // The page shows the graphics mode from the start, and keeps the last picture at the end.
  bool EnterGraphicsMode() override { return true; }
  void RestoreDisplay() override { SendHeldText(); }

  void Show(const console_link::Pixels& pixels) override {
    std::vector<std::uint8_t> message(kMaxChannelMessage);
    message[0] = static_cast<std::uint8_t>(ChannelMessage::Picture);
    PackedPicture packed = Pack(pixels);
    std::copy(packed.begin(), packed.end(), message.begin() + 1);
    Send(message.data(), message.size());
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

  void Beep() override {
    auto beep = static_cast<std::uint8_t>(ChannelMessage::Beep);
    Send(&beep, 1);
  }

  // The page's end message names a program that died.
  bool TellsOfCrashes() const override { return true; }

  // The page shows the sentence when the run ends, which it does at once.
  bool ShowFailure(std::string_view sentence) override {
    SendHeldText();
    std::vector<std::uint8_t> message{static_cast<std::uint8_t>(ChannelMessage::Failure)};
    message.insert(message.end(), sentence.begin(), sentence.end());
    Send(message.data(), message.size());
    return false;
  }

  void Wait(std::span<const int> watch, host::Moment deadline, host::Input& input) override {
    if (closed_) {
      input.quit = true;
      return;
    }
    std::vector<pollfd> polled;
    for (int fd : watch) polled.push_back({fd, POLLIN, 0});
    polled.push_back({channel_, POLLIN, 0});
    if (console::host::PollUntil(polled, deadline) > 0 && polled.back().revents != 0)
      Receive(input);
  }

 private:
  void SendHeldText() {
    if (!heldSince_) return;
    heldSince_.reset();
    sent_ = held_;
    std::vector<std::uint8_t> text = ChannelText(sent_);
    Send(text.data(), text.size());
  }

  void Send(const std::uint8_t* bytes, std::size_t size) {
    if (closed_) return;
    while (::send(channel_, bytes, size, MSG_NOSIGNAL) < 0)
      if (errno != EINTR) {
        closed_ = true;
        return;
      }
  }

  void Receive(host::Input& input) {
    std::array<std::uint8_t, kMaxChannelMessage> message;
    for (;;) {
      ssize_t got = ::recv(channel_, message.data(), message.size(), MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return;
      if (got <= 0) {
        closed_ = true;
        input.quit = true;
        return;
      }
      if (message[0] != static_cast<std::uint8_t>(ChannelMessage::Keys)) continue;
      for (ssize_t i = 1; i + 1 < got; i += 2) input.keys.push_back({message[i], message[i + 1]});
    }
  }

  int channel_;
  common::ScreenLines sent_;  // the text last sent: blank at first, as the page starts
  common::ScreenLines held_;  // the text of the pictures since, while heldSince_ is set
  std::optional<std::chrono::steady_clock::time_point> heldSince_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<console::host::Backend> MakeWebBackend(int channel) {
  return std::make_unique<WebBackend>(channel);
}

}  // namespace console::web
