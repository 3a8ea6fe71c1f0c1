/*
 * Checks how a program's output gets from its pipe into the log: in whole lines, each behind the
 * run's prefix, and up to a fixed share for a run. The tests write to the pipe, call Relay to move
 * what has come, and call Finish for what is left at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "console/web/host_output.h"

namespace console::web {
namespace {

// A program's pipe and a log in memory.
struct Relay {
  int ends[2];
  int log = ::memfd_create("log", MFD_CLOEXEC);

  // Without O_NONBLOCK a read of the drained pipe would wait for ever, since the test itself holds
  // the write end open.
  Relay() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Relay() {
    ::close(ends[1]);
    ::close(log);
  }
  void Write(const std::string& text) const {
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::string Log() const {
    // Seeking to the end gives the size and leaves the offset where further output belongs; pread
    // then reads without moving it.
    std::string text(static_cast<std::size_t>(::lseek(log, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(log, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    return text;
  }
};

TEST(WebProgramOutput, ALineIsLoggedWholeOnceItEndsAndTheRestAtTheEnd) {
  Relay relay;
  ProgramOutput output(relay.ends[0], relay.log, "run 7: ");
  relay.Write("half");
  output.Relay();
  EXPECT_EQ(relay.Log(), "");
  relay.Write(" and half\n\x1b[31mlast");
  output.Relay();
  EXPECT_EQ(relay.Log(), "run 7: half and half\n");
  output.Finish();
  // The unfinished line gets its prefix and newline from Finish, and the escape byte is logged as
  // the four characters \x1B.
  EXPECT_EQ(relay.Log(), "run 7: half and half\nrun 7: \\x1B[31mlast\n");
}

TEST(WebProgramOutput, ARunLogsAtMostItsShareAndSaysSo) {
  Relay relay;
  ProgramOutput output(relay.ends[0], relay.log, "run 7: ");
  const std::string line(99, 'x');
  for (std::size_t written = 0; written < 2 * kMostOutputLogged; written += line.size() + 1) {
    relay.Write(line + "\n");
    output.Relay();
  }
  output.Finish();
  std::string log = relay.Log();
  // Every line but the last is one of the program's.
  auto logged = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n') - 1);
  EXPECT_LE(logged * (line.size() + 1), kMostOutputLogged);
  // The share counts the program's bytes with newlines but without prefixes; the log must come
  // within two lines of it.
  EXPECT_GT(logged * (line.size() + 1), kMostOutputLogged - 2 * line.size());
  EXPECT_TRUE(log.ends_with("run 7: more output than the log takes; the rest is left out\n"));
}

}  // namespace
}  // namespace console::web
