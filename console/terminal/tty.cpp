#include "console/terminal/tty.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <string>

#include "console/host/fatal_signals.h"
#include "console_link/retry.h"

namespace console::terminal {
namespace {

// What a fatal signal needs to put the terminal back, set while it is raw. The
// handler reads it with async-signal-safe calls only.
struct CrashRestore {
  int input = -1;
  int output = -1;
  termios modes{};
  char reset[128]{};
  std::size_t resetSize = 0;
};
CrashRestore crashRestore;
volatile std::sig_atomic_t crashRestoreArmed = 0;
// What the signals did before: the host's own handlers, which run next.
struct sigaction previousFatal[std::size(console::host::kFatalSignals)];

void OnFatalSignal(int signal) {
  if (crashRestoreArmed) {
    crashRestoreArmed = 0;
    [[maybe_unused]] ssize_t ignored =
        ::write(crashRestore.output, crashRestore.reset, crashRestore.resetSize);
    ::tcsetattr(crashRestore.input, TCSANOW, &crashRestore.modes);
  }
  // Then what was there before, else the default action: the process dies of the same signal.
  for (std::size_t i = 0; i < std::size(console::host::kFatalSignals); ++i)
    if (console::host::kFatalSignals[i] == signal) ::sigaction(signal, &previousFatal[i], nullptr);
  ::raise(signal);
}

void ArmCrashRestore(int input, int output, const termios& modes, std::string_view reset) {
  static bool handlersSet = false;
  crashRestoreArmed = 0;
  crashRestore.input = input;
  crashRestore.output = output;
  crashRestore.modes = modes;
  crashRestore.resetSize = std::min(reset.size(), sizeof crashRestore.reset);
  std::copy_n(reset.data(), crashRestore.resetSize, crashRestore.reset);
  crashRestoreArmed = 1;
  if (handlersSet) return;
  handlersSet = true;
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  ::sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(console::host::kFatalSignals); ++i)
    ::sigaction(console::host::kFatalSignals[i], &action, &previousFatal[i]);
}

// The terminal on a standard stream, opened afresh so that it need not wait
// without changing the stream the shell shares; else the stream itself.
int OpenAfresh(int stream) {
  std::string path = "/proc/self/fd/" + std::to_string(stream);
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  return fd >= 0 ? fd : ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

// Its own open file, which never waits: the output waits in the backend's poll,
// where a signal still ends the run.
console_link::Result<std::unique_ptr<Tty>> Tty::Open() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0 && ::isatty(fd)) return std::unique_ptr<Tty>(new Tty(fd, fd));
  console_link::SystemError error = fd >= 0 ? console_link::SystemError{"isatty", ENOTTY}
                                            : console_link::SystemError::Last("open");
  if (fd >= 0) ::close(fd);
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return error;
  int input = OpenAfresh(STDIN_FILENO);
  int output = OpenAfresh(STDOUT_FILENO);
  if (input < 0 || output < 0) {
    error = console_link::SystemError::Last("fcntl");
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
    return error;
  }
  return std::unique_ptr<Tty>(new Tty(input, output));
}

Tty::~Tty() {
  RestoreMode();
  ::close(input_);
  if (output_ != input_) ::close(output_);
}

console_link::Result<void> Tty::EnterRawMode(std::string_view resetOnCrash) {
  if (raw_) return {};
  if (::tcgetattr(input_, &saved_) != 0) return console_link::SystemError::Last("tcgetattr");
  termios raw = saved_;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Keys typed ahead stay waiting: they are the program's.
  if (::tcsetattr(input_, TCSADRAIN, &raw) != 0)
    return console_link::SystemError::Last("tcsetattr");
  raw_ = true;
  ArmCrashRestore(input_, output_, saved_, resetOnCrash);
  return {};
}

void Tty::RestoreMode() {
  if (!raw_) return;
  crashRestoreArmed = 0;
  // At once: waiting for output to drain would hang on a terminal that stopped reading.
  ::tcsetattr(input_, TCSANOW, &saved_);
  raw_ = false;
}

WindowSize Tty::Size() const {
  winsize size{};
  if (::ioctl(output_, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

console_link::Result<std::size_t> Tty::WriteSome(std::string_view bytes) {
  ssize_t written =
      console_link::RetryOnInterrupt([&] { return ::write(output_, bytes.data(), bytes.size()); });
  if (written >= 0) return static_cast<std::size_t>(written);
  if (errno == EAGAIN) return std::size_t{0};
  return console_link::SystemError::Last("write");
}

ReadResult Tty::Read(std::string& bytes) {
  char buffer[4096];
  ssize_t got =
      console_link::RetryOnInterrupt([&] { return ::read(input_, buffer, sizeof buffer); });
  if (got > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
    return ReadResult::Bytes;
  }
  if (got < 0 && errno == EAGAIN) return ReadResult::Nothing;
  return ReadResult::Gone;
}

}  // namespace console::terminal
