#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "console/common/wrap.h"
#include "console/terminal/keys.h"
#include "console/terminal/output_queue.h"
#include "console/terminal/probe.h"
#include "console/terminal/terminfo.h"
#include "console/terminal/tty.h"
#include "console/terminal/view.h"

namespace console::terminal {
namespace {

using std::chrono::steady_clock;

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlZ = 26;
constexpr auto kQuitGestureTime = std::chrono::seconds(1);
// Keys decoded and held for the host, some 32 MB: a long paste is read as it
// comes, so the quit gesture typed after it is seen at once, and only past
// this does the terminal hold back the rest.
constexpr std::size_t kUnreadLimit = std::size_t{1} << 24;

constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kClear = "\x1b[0m\x1b[2J";
constexpr std::string_view kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";
// After a crash, output may have stopped inside a sequence: cancel it, end any
// picture string, then leave.
// How long restoring waits for a terminal to take more of the last output.
constexpr std::chrono::milliseconds kRestoreDrain{30};

constexpr std::string_view kLeaveAfterCrash = "\x18\x1b\\\x1b[0m\x1b[?25h\x1b[?1049l";

// The character set of the locale the environment names (LC_ALL, LC_CTYPE, LANG).
bool LocaleIsUtf8() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  bool utf8 = std::string_view(::nl_langinfo_l(CODESET, locale)) == "UTF-8";
  ::freelocale(locale);
  return utf8;
}

// SIGWINCH writes a byte here; the loop polls the other end.
int resizePipe[2] = {-1, -1};

void OnResize(int) {
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(resizePipe[1], &byte, 1);
  errno = saved;
}

void DrainResizes() {
  char bytes[64];
  while (::read(resizePipe[0], bytes, sizeof bytes) > 0) {
  }
}

class Terminal final : public host::Backend {
 public:
  Terminal(std::unique_ptr<Tty> tty, Environment environment)
      : tty_(std::move(tty)),
        environment_(std::move(environment)),
        output_([this](std::string_view bytes) { return tty_->WriteSome(bytes); }) {}
  ~Terminal() override { RestoreDisplay(); }

  bool EnterGraphicsMode() override;
  void RestoreDisplay() override;
  void Show(const console_link::Pixels& pixels) override;
  void Beep() override { output_.Send("\a"); }
  void Wait(std::span<const int> watch, host::Moment deadline, host::Input& input) override;
  bool ShowFailure(std::string_view sentence) override;
  bool OwnsTerminal() const override { return true; }
  void SuspendDisplay() override {
    suspended_ = graphics_;
    RestoreDisplay();
  }
  void ResumeDisplay() override {
    if (std::exchange(suspended_, false)) EnterGraphicsMode();
  }

 private:
  void CatchResizes();
  void ReleaseResizes();
  void Probe();
  void Redraw();
  void DrawFailure();
  std::string FailureLines() const;
  void ReadKeys();
  void Take(const std::vector<console_link::KeyRecord>& keys);
  void Deliver(host::Input& input);
  host::Moment EscapeDeadline() const { return lastInput_ + kEscapeTimeout; }
  // Flushes while the terminal takes more within `limit`; true when nothing is left.
  bool DrainFor(std::chrono::milliseconds limit);
  // The poll entries of the tty: its input where `readInput`, its output while backlogged.
  void AddTtyEntries(std::vector<pollfd>& fds, bool readInput) const;

  std::unique_ptr<Tty> tty_;
  Environment environment_;
  KeyDecoder keys_;
  // Keys decoded but not yet taken by the host, at most about kUnreadLimit.
  std::deque<console_link::KeyRecord> unread_;
  bool interrupted_ = false;
  bool suspendAsked_ = false;  // Ctrl+Z, which the raw terminal passes as a key
  bool suspended_ = false;     // the lesson screen is put away until the console goes on
  std::optional<Replies> replies_;
  std::unique_ptr<View> view_;
  console_link::Pixels picture_{};
  std::string failure_;  // the console's line about a failure, shown under the picture
  OutputQueue output_;
  bool graphics_ = false;
  bool resizesCaught_ = false;
  struct sigaction previousResize_ {};
  steady_clock::time_point lastInput_{};
  std::optional<steady_clock::time_point> lastCtrlC_;
};

void Terminal::CatchResizes() {
  if (resizePipe[0] < 0 && ::pipe2(resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  resizesCaught_ = ::sigaction(SIGWINCH, &action, &previousResize_) == 0;
}

void Terminal::ReleaseResizes() {
  if (resizesCaught_) ::sigaction(SIGWINCH, &previousResize_, nullptr);
  resizesCaught_ = false;
}

bool Terminal::EnterGraphicsMode() {
  if (graphics_) return true;
  if (output_.Gone() || !tty_->EnterRawMode(kLeaveAfterCrash)) return false;
  graphics_ = true;
  CatchResizes();
  output_.Send(kEnterScreen);
  if (!replies_) Probe();
  Redraw();
  return !output_.Gone();
}

void Terminal::RestoreDisplay() {
  if (!graphics_) return;
  graphics_ = false;
  output_.CancelPicture();
  if (view_) output_.Send(view_->Remove());
  view_.reset();
  output_.Send(kLeaveScreen);
  // A terminal that stopped reading loses what is left, and gets the reset once more.
  if (!DrainFor(kRestoreDrain) && !output_.Gone()) output_.GiveUp(kLeaveAfterCrash);
  tty_->RestoreMode();
  ReleaseResizes();
}

// Asks what the terminal can show, and waits a little for the answers; keys
// typed meanwhile are kept for the program.
void Terminal::Probe() {
  output_.Send(ProbeQueries(environment_));
  std::string answers;
  Replies replies;
  auto deadline = steady_clock::now() + kProbeTimeout;
  while (!output_.Gone() && !replies.fenced) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> fds;
    AddTtyEntries(fds, true);
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
    if (fds.back().revents & POLLOUT) output_.Flush();
    if (!(fds.front().revents & POLLIN)) continue;
    if (tty_->Read(answers) == ReadResult::Gone) output_.MarkGone();
    replies = ParseReplies(answers);
  }
  Take(keys_.Feed(replies.keys));
  lastInput_ = steady_clock::now();
  replies_ = replies;
}

void Terminal::Redraw() {
  if (view_) output_.Send(view_->Remove());
  WindowSize size = tty_->Size();
  view_ = MakeView(ChooseDisplay(*replies_, environment_, size), size);
  output_.Send(kClear);
  output_.Send(view_->Draw(picture_));
  DrawFailure();
}

bool Terminal::ShowFailure(std::string_view sentence) {
  if (!graphics_ || output_.Gone()) return false;
  failure_ = std::string(sentence) + " " + std::string(console::host::kPressKeyToClose);
  DrawFailure();
  return !output_.Gone();
}

void Terminal::DrawFailure() {
  output_.Send(FailureLines());
}

// On the last rows of the terminal, over whatever the picture left there.
std::string Terminal::FailureLines() const {
  if (failure_.empty()) return {};
  WindowSize size = tty_->Size();
  auto lines =
      console::common::WrapWords(failure_, static_cast<std::size_t>(std::max(size.columns, 1)));
  int row = std::max(size.rows - static_cast<int>(lines.size()), 0);
  std::string out = "\x1b[0m";
  for (const std::string& line : lines)
    out += "\x1b[" + std::to_string(++row) + ";1H\x1b[2K" + line;
  return out;
}

void Terminal::Show(const console_link::Pixels& pixels) {
  picture_ = pixels;
  if (!graphics_ || !view_) return;
  // The failure's lines stand over the picture, however late it is drawn.
  output_.SendWhenDrained([this] { return view_->Draw(picture_) + FailureLines(); });
}

bool Terminal::DrainFor(std::chrono::milliseconds limit) {
  while (output_.Backlogged() && !output_.Gone()) {
    pollfd ready{tty_->OutputFd(), POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return false;
    output_.Flush();
  }
  return !output_.Backlogged();
}

void Terminal::AddTtyEntries(std::vector<pollfd>& fds, bool readInput) const {
  short in = readInput ? POLLIN : 0;
  short out = output_.Backlogged() ? POLLOUT : 0;
  if (output_.Gone()) {
    fds.push_back({-1, 0, 0});
  } else if (tty_->InputFd() == tty_->OutputFd()) {
    fds.push_back({tty_->InputFd(), static_cast<short>(in | out), 0});
  } else {
    fds.push_back({tty_->InputFd(), in, 0});
    fds.push_back({tty_->OutputFd(), out, 0});
  }
}

void Terminal::ReadKeys() {
  std::string bytes;
  if (tty_->Read(bytes) == ReadResult::Gone) {
    output_.MarkGone();
    return;
  }
  lastInput_ = steady_clock::now();
  Take(keys_.Feed(bytes));
}

// Ctrl+C reaches the program as code 3, as on a PC; a second one within
// kQuitGestureTime ends the run instead. Ctrl+Z stops the console, as in
// other full-screen terminal programs.
void Terminal::Take(const std::vector<console_link::KeyRecord>& keys) {
  for (console_link::KeyRecord key : keys) {
    if (key.code == kCtrlZ) {
      suspendAsked_ = true;
      continue;
    }
    if (key.code == kCtrlC) {
      auto now = steady_clock::now();
      if (lastCtrlC_ && now - *lastCtrlC_ <= kQuitGestureTime) {
        interrupted_ = true;
        return;
      }
      lastCtrlC_ = now;
    }
    unread_.push_back(key);
  }
}

void Terminal::Deliver(host::Input& input) {
  auto count =
      static_cast<std::ptrdiff_t>(std::min(input.room - input.keys.size(), unread_.size()));
  input.keys.insert(input.keys.end(), unread_.begin(), unread_.begin() + count);
  unread_.erase(unread_.begin(), unread_.begin() + count);
}

void Terminal::Wait(std::span<const int> watch, host::Moment deadline, host::Input& input) {
  Deliver(input);
  // Keys the host has no room for wait here, and the tty is read on, so that
  // Ctrl+C twice is seen ahead of a long paste.
  bool readTty = graphics_ && unread_.size() < kUnreadLimit;

  std::vector<pollfd> fds;
  for (int fd : watch) fds.push_back({fd, POLLIN, 0});
  std::size_t ttyIndex = fds.size();
  // Outside the graphics mode the terminal is cooked and its keys wait; a hang-up still shows.
  AddTtyEntries(fds, readTty);
  std::size_t outputIndex = fds.size() - 1;
  fds.push_back({resizePipe[0], POLLIN, 0});
  if (keys_.Holding()) deadline = std::min(deadline, EscapeDeadline());
  if (!input.keys.empty() || output_.Gone() || interrupted_ || suspendAsked_)
    deadline = steady_clock::now();
  console::host::PollUntil(fds, deadline);
  input.watchedReady = console::host::EventsAmongFirst(fds, watch.size());

  if (fds.back().revents & POLLIN) {
    DrainResizes();
    if (graphics_) Redraw();
  }
  if (fds[outputIndex].revents & POLLOUT) output_.Flush();
  short ttyEvents = fds[ttyIndex].revents;
  if (ttyEvents & POLLIN)
    ReadKeys();
  else if (ttyEvents & (POLLHUP | POLLERR | POLLNVAL))
    output_.MarkGone();
  if (keys_.Holding() && steady_clock::now() >= EscapeDeadline()) Take(keys_.FlushAfterTimeout());
  Deliver(input);
  if (interrupted_) input.interrupted = true;
  input.suspend = std::exchange(suspendAsked_, false);
  if (output_.Gone()) input.quit = true;
}

}  // namespace

host::BackendResult MakeTerminalBackend(FormChoice form, std::string_view command) {
  auto tty = Tty::Open();
  if (!tty)
    return std::string("no terminal: neither /dev/tty nor standard input and output is one (") +
           std::strerror(tty.error().number) + ")";
  const char* term = std::getenv("TERM");
  if (CursorAddressingOf(term ? term : "") == CursorAddressing::No)
    return std::string("this terminal (TERM=") + (term ? term : "") +
           ") cannot place the cursor, so it cannot show the lessons' screen; " +
           (command == kLessonsCommand
                ? "start 'lessons' in a terminal that can, or from the desktop"
                : "use a terminal that can, or 'console --headless'");
  Environment environment = EnvironmentFrom(term, std::getenv("COLORTERM"), std::getenv("TMUX"),
                                            std::getenv("STY"), LocaleIsUtf8(), form);
  return std::unique_ptr<host::Backend>(
      std::make_unique<Terminal>(std::move(*tty), std::move(environment)));
}

}  // namespace console::terminal
