#include "console/web/host_output.h"

#include <unistd.h>

#include <cerrno>

#include "console_link/retry.h"

namespace console::web {

std::string LogLine(std::string_view prefix, std::string_view text) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line(prefix);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      line.push_back(c);
    } else {
      line += "\\x";
      line.push_back(kDigits[byte >> 4]);
      line.push_back(kDigits[byte & 0xF]);
    }
  }
  line.push_back('\n');
  return line;
}

ProgramOutput::ProgramOutput(int pipe, int log, std::string prefix)
    : pipe_(pipe), log_(log), prefix_(std::move(prefix)) {}

ProgramOutput::~ProgramOutput() {
  ::close(pipe_);
}

void ProgramOutput::Relay() {
  char buffer[4096];
  // A few buffers a turn, so that a program that writes without end cannot keep
  // the host from its other work.
  for (int turn = 0; open_ && turn < 16; ++turn) {
    ssize_t got =
        console_link::RetryOnInterrupt([&] { return ::read(pipe_, buffer, sizeof buffer); });
    if (got <= 0) {
      // Nothing more now, or ever: the pipe is empty, or every writer has closed it.
      open_ = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      return;
    }
    for (std::string_view rest(buffer, static_cast<std::size_t>(got)); !rest.empty();) {
      auto end = rest.find('\n');
      line_ += rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      while (line_.size() > kLongestOutputLine) {
        Log(std::string_view(line_).substr(0, kLongestOutputLine));
        line_.erase(0, kLongestOutputLine);
      }
      if (end != std::string_view::npos) {
        Log(line_);
        line_.clear();
      }
    }
  }
}

void ProgramOutput::Finish() {
  Relay();
  if (!line_.empty()) Log(line_);
  line_.clear();
}

void ProgramOutput::Log(std::string_view text) {
  if (logged_ > kMostOutputLogged) return;
  logged_ += text.size() + 1;
  // Each line in one write, so that the lines of runs logging at once do not mix.
  std::string line = logged_ > kMostOutputLogged
                         ? prefix_ + "more output than the log takes; the rest is left out\n"
                         : LogLine(prefix_, text);
  console_link::RetryOnInterrupt([&] { return ::write(log_, line.data(), line.size()); });
}

}  // namespace console::web
