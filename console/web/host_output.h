#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a run's program writes on its standard output and error reaches the
// server's log as data: each line with its run's prefix, its control bytes
// escaped and its length bounded, so that a program can neither pass a line
// off as the server's nor send an escape sequence to the server's terminal.
namespace console::web {

// The most of a program's line that one log line holds; the rest follows on lines of its own.
inline constexpr std::size_t kLongestOutputLine = 200;
// The most of a program's output that goes to the log in one run.
inline constexpr std::size_t kMostOutputLogged = 64 * 1024;

// `prefix`, then `text` with each byte outside printable ASCII, and the
// backslash, written as \xHH, and a new line.
std::string LogLine(std::string_view prefix, std::string_view text);

// Passes what the program writes into a pipe on to `log`, line by line.
class ProgramOutput {
 public:
  // Takes `pipe`, the pipe's end to read, which must not block.
  ProgramOutput(int pipe, int log, std::string prefix);
  ~ProgramOutput();
  ProgramOutput(const ProgramOutput&) = delete;
  ProgramOutput& operator=(const ProgramOutput&) = delete;

  // The end to watch, until the pipe's other end has closed.
  int WatchedFd() const { return open_ ? pipe_ : -1; }
  // Reads what waits, up to 64 KiB, without waiting, and logs each whole line.
  void Relay();
  // The run ends: what still waits is logged, its last line even without a new line.
  void Finish();

 private:
  void Log(std::string_view text);

  int pipe_;
  int log_;
  std::string prefix_;
  std::string line_;  // the start of a line whose end has not come yet
  std::size_t logged_ = 0;
  bool open_ = true;
};

}  // namespace console::web
