#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <string_view>

#include "console/terminal/probe.h"
#include "console_link/system_error.h"

// The terminal device: its modes, its size, and bytes to and from it.
namespace console::terminal {

enum class ReadResult { Bytes, Nothing, Gone };

class Tty {
 public:
  // The controlling terminal, else standard input and output where both are one.
  static console_link::Result<std::unique_ptr<Tty>> Open();
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Saves the modes, then turns off echo, signals, line editing and output processing.
  // Until RestoreMode, a fatal signal puts the modes back and writes `resetOnCrash`
  // before the process dies of it.
  console_link::Result<void> EnterRawMode(std::string_view resetOnCrash);
  // Puts back the modes saved by EnterRawMode, if it changed them.
  void RestoreMode();

  WindowSize Size() const;
  // What the terminal takes of `bytes` now, without waiting: the number of bytes written.
  console_link::Result<std::size_t> WriteSome(std::string_view bytes);
  // Appends what is waiting to `bytes`.
  ReadResult Read(std::string& bytes);
  int InputFd() const { return input_; }
  int OutputFd() const { return output_; }

 private:
  Tty(int input, int output) : input_(input), output_(output) {}

  int input_;
  int output_;
  bool raw_ = false;
  termios saved_{};
};

}  // namespace console::terminal
