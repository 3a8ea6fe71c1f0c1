/*
 * Checks the queue between the console and a terminal that may take bytes slowly or vanish. Send
 * passes bytes on in order and keeps what is not taken; SendWhenDrained holds back a picture until
 * nothing waits, and Flush tries again. The fake terminal's room and gone fields set how it
 * behaves, and a test changes them between calls to let output stall and move again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/terminal/output_queue.h"

namespace console::terminal {
namespace {

// A terminal that takes at most `room` bytes at each write, or fails once gone.
struct FakeTerminal {
  std::size_t room = 0;
  bool gone = false;
  std::string received;
  int writes = 0;

  // The returned function keeps a pointer to this terminal, so the terminal must outlive the queue
  // and is declared before it.
  OutputQueue::Writer Writer() {
    return [this](std::string_view bytes) -> console_link::Result<std::size_t> {
      ++writes;
      if (gone) return console_link::SystemError{"write", EIO};
      // Taking 0 bytes is a successful write, not an error: it means the terminal is full for now.
      std::size_t taken = std::min(room, bytes.size());
      received.append(bytes.substr(0, taken));
      return taken;
    };
  }
};

TEST(TerminalOutputQueue, KeepsWhatTheTerminalDoesNotTakeAndPassesItOnInOrder) {
  FakeTerminal terminal;
  // Eight bytes need writes of 3, 3 and 2, so a single Send must keep writing while bytes are
  // taken.
  terminal.room = 3;
  OutputQueue queue(terminal.Writer());
  queue.Send("abcdefgh");
  EXPECT_EQ(terminal.received, "abcdefgh") << "a terminal that takes bytes gets them all at once";

  terminal.room = 0;
  terminal.received.clear();
  queue.Send("first,");
  queue.Send("second");
  EXPECT_TRUE(queue.Backlogged());
  EXPECT_EQ(terminal.received, "") << "a terminal that takes nothing holds nothing up";
  terminal.room = 4;
  queue.Flush();
  EXPECT_EQ(terminal.received, "first,second");
  EXPECT_FALSE(queue.Backlogged());
}

TEST(TerminalOutputQueue, OfThePicturesShownWhileTheTerminalLagsDrawsOnlyTheLastAfterTheRest) {
  FakeTerminal terminal;
  OutputQueue queue(terminal.Writer());
  int made = 0;
  // The picture is a function, so its cost is paid only if it is drawn. It holds its own copy of
  // the bytes because it may run long after this call.
  auto picture = [&made](std::string bytes) {
    return [&made, bytes] {
      ++made;
      return bytes;
    };
  };
  // The room is still 0, so this stays queued and holds back the pictures that follow.
  queue.Send("screen;");
  for (const char* bytes : {"picture 1;", "picture 2;", "picture 3;"})
    queue.SendWhenDrained(picture(bytes));
  EXPECT_EQ(made, 0) << "no picture is made while output waits";
  terminal.room = 1000;
  queue.Flush();
  EXPECT_EQ(terminal.received, "screen;picture 3;");
  EXPECT_EQ(made, 1);

  queue.SendWhenDrained(picture("picture 4;"));
  EXPECT_EQ(terminal.received, "screen;picture 3;picture 4;") << "nothing waits: drawn at once";

  terminal.room = 0;
  queue.Send("x");
  queue.SendWhenDrained(picture("picture 5;"));
  // Cancelling drops the picture alone; the "x" sent before it still goes out.
  queue.CancelPicture();
  terminal.room = 1000;
  queue.Flush();
  EXPECT_EQ(terminal.received, "screen;picture 3;picture 4;x")
      << "a cancelled picture is not drawn";
}

TEST(TerminalOutputQueue, SendsNothingOnceTheTerminalIsGone) {
  FakeTerminal terminal;
  terminal.gone = true;
  OutputQueue queue(terminal.Writer());
  queue.Send("lost");
  EXPECT_TRUE(queue.Gone());
  EXPECT_FALSE(queue.Backlogged()) << "what waited is dropped";
  // The count of writes, not the received text, proves that later calls do not even try the
  // terminal.
  int writes = terminal.writes;
  queue.Send("more");
  queue.SendWhenDrained([] { return std::string("picture"); });
  queue.Flush();
  EXPECT_EQ(terminal.writes, writes);
}

TEST(TerminalOutputQueue, GivingUpDropsWhatWaitsAndOffersTheLastBytesOnce) {
  FakeTerminal terminal;
  OutputQueue queue(terminal.Writer());
  queue.Send("stuck");
  terminal.room = 3;
  // The terminal takes 3 of the 5 bytes, and the remaining "et" is dropped, not queued, so the
  // Flush below adds nothing.
  queue.GiveUp("reset");
  EXPECT_EQ(terminal.received, "res") << "only what the terminal takes at once";
  EXPECT_FALSE(queue.Backlogged());
  queue.Flush();
  EXPECT_EQ(terminal.received, "res");
}

}  // namespace
}  // namespace console::terminal
