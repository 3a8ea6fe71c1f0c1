#include "console/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace console::terminal {

std::unique_ptr<Tty> Tty::Open(int& error) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && ::isatty(fd)) return std::unique_ptr<Tty>(new Tty(fd, fd));
  error = fd >= 0 ? ENOTTY : errno;
  if (fd >= 0) ::close(fd);
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
  int input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (input < 0 || output < 0) {
    error = errno;
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
    return nullptr;
  }
  return std::unique_ptr<Tty>(new Tty(input, output));
}

Tty::~Tty() {
  RestoreMode();
  ::close(input_);
  if (output_ != input_) ::close(output_);
}

int Tty::EnterRawMode() {
  if (raw_) return 0;
  if (::tcgetattr(input_, &saved_) != 0) return errno;
  termios raw = saved_;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Keys typed ahead stay waiting: they are the program's.
  if (::tcsetattr(input_, TCSADRAIN, &raw) != 0) return errno;
  raw_ = true;
  return 0;
}

void Tty::RestoreMode() {
  if (!raw_) return;
  ::tcsetattr(input_, TCSADRAIN, &saved_);
  raw_ = false;
}

WindowSize Tty::Size() const {
  winsize size{};
  if (::ioctl(output_, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

int Tty::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(output_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd ready{output_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

ReadResult Tty::Read(std::string& bytes) {
  char buffer[4096];
  ssize_t got = ::read(input_, buffer, sizeof buffer);
  if (got > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
    return ReadResult::Bytes;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return ReadResult::Nothing;
  return ReadResult::Gone;
}

}  // namespace console::terminal
