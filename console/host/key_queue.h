#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "console_link/protocol.h"

// The keys typed ahead, as the host holds them: what the key pipe holds, where
// the program reads them, and beyond that a queue here, moved into the pipe as
// the program makes room, many keys per write.
namespace console::host {

class KeyQueue {
 public:
  // A real keyboard's type-ahead holds what the pipe holds and this many more.
  static constexpr std::size_t kKeyboardQueue = 4096;

  // `pipeIn` and `pipeOut`: the write and the read end of the key pipe, both
  // non-blocking; `held` tells the program how many keys wait here.
  KeyQueue(int pipeIn, int pipeOut, std::atomic<std::uint32_t>& held)
      : pipeIn_(pipeIn), pipeOut_(pipeOut), held_(held) {}

  // A key the script typed: always kept.
  void Add(console_link::KeyRecord key);
  // A key from a real keyboard. False, and the key is dropped, once the queue
  // holds kKeyboardQueue keys beyond the pipe. Flush first to make room.
  bool AddFromKeyboard(console_link::KeyRecord key);
  // How many keys from a keyboard the queue still takes.
  std::size_t Room() const;
  // Puts `keys` ahead of every key waiting, in the pipe or here.
  void PutBack(std::span<const console_link::KeyRecord> keys);
  // Moves as many queued keys into the pipe as it has room for, in one write.
  void Flush();
  // Keys in the pipe and here.
  std::size_t Waiting() const;
  // The program's idle stop has been answered; and the program stops idle
  // again. A program reads the pipe empty before it stops idle: so when nothing
  // went into the pipe between the two, the pipe is empty, and Waiting need not
  // ask the pipe until the next key goes in.
  void IdleAnswered() { writesAtIdleAnswer_ = writes_; }
  void ProgramIdles() { pipeEmpty_ = writesAtIdleAnswer_ == writes_; }

 private:
  void Publish();

  int pipeIn_;
  int pipeOut_;
  std::atomic<std::uint32_t>& held_;
  std::deque<console_link::KeyRecord> queue_;
  std::uint64_t writes_ = 0;  // into the pipe
  std::optional<std::uint64_t> writesAtIdleAnswer_;
  bool pipeEmpty_ = false;  // known without asking the pipe
};

}  // namespace console::host
