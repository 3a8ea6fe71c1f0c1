/*
 * Runs small programs under the console and checks what they leave behind: an exit status, notes,
 * text snapshots and the error output. The program runs in a process of its own, so it reports
 * through files such as notes.txt and not through the test's variables. Most tests drive it with a
 * script through RunHeadless; those that depend on real time or on the raw protocol use
 * RunOnConsole with a real clock. Each run gets a fresh TempFolder, made before the program
 * starts.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "file_contents.h"
#include "headless_run.h"
#include "services/screen.h"
#include "services/system.h"
#include "temp_folder.h"

namespace {

// Rows count from 1. Trailing spaces are cut, and a row of nothing but spaces gives an empty
// string, because npos + 1 wraps to 0.
std::string Line(const std::string& textSnapshot, int row) {
  std::istringstream lines(textSnapshot);
  std::string line;
  for (int i = 0; i < row; ++i) std::getline(lines, line);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

// Records what the program saw, one line per call.
void Note(const std::string& text) {
  // The stream is closed at the end of the statement, so the line is in the file even if the
  // program is then killed or leaves through _Exit.
  std::ofstream("notes.txt", std::ios::app) << text << "\n";
}

TEST(Runtime, KeysTypedAheadWaitForThePollAndAnEmptyPollReturnsAtOnce) {
  TempFolder folder;
  int status = RunHeadless("type \"ab\"\nkey Up\n", [] {
    for (int i = 0; i < 4; ++i) {
      std::string key = services::PollKey();
      // A key without a character comes as two bytes, of which the second is noted: Up gives
      // "0+72".
      Note(key.size() == 2 ? "0+" + std::to_string(key[1]) : key.empty() ? "empty" : key);
    }
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Contents("notes.txt"), "a\nb\n0+72\nempty\n");
}

// A tick lasts 65536 / 1193180 s, about 55 ms. The pauses are 9.1 and 59.2 ticks long, and whole
// ticks alone count: 9 + 59 = 68.
TEST(Runtime, PausesMoveTheVirtualClockByTheirTicks) {
  TempFolder folder;
  int status = RunHeadless("", [] {
    services::Pause(0.5);
    services::Pause(3.25);
    auto reading = services::ReadClock();
    Note(reading.date + " " + std::to_string(reading.seconds / (65536.0 / 1193180.0)));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Contents("notes.txt"), "03-14-1988 68.000000\n");
}

// Two backspaces take "ht" off "Smiht", and "th" makes it "Smith". The second "wait input" holds
// the snapshot back until the typed keys have been taken.
TEST(Runtime, LineInputEchoesAndEditsUntilEnter) {
  TempFolder folder;
  int status = RunHeadless(
      "wait input\n"
      "type \"Smiht\\b\\bth\"\n"
      "wait input\n"
      "snapshot typing.text\n"
      "type \"\\r\"\n",
      [] {
        services::SetGraphicsMode();
        Note(services::InputLine("What is your name "));
      });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Contents("notes.txt"), "Smith\n");
  // The block cursor stands after the typed text while the program waits.
  EXPECT_EQ(Line(Contents("typing.text"), 1), "What is your name ? Smith\u2588");
}

void PrintThenMoveOffTheGrid() {
  services::SetGraphicsMode();
  services::Print("Some text");
  // Row 26 is off the grid, which raises error 5. kFailingLine counts two lines back from its own
  // place to this call, so nothing may be put between them.
  services::SetTextPosition(26, 1);
}
constexpr int kFailingLine = __LINE__ - 2;

TEST(Runtime, AFailingCallReportsAtTheCursorEndsWithItsNumberAndRepeatsOnStderr) {
  TempFolder folder;
  int status = RunHeadless("wait end\nsnapshot end.text\n", PrintThenMoveOffTheGrid);
  std::string report = "Error 5  at pgm-ctr: " + std::to_string(kFailingLine) + " ";
  EXPECT_EQ(status, 5);
  EXPECT_EQ(Line(Contents("end.text"), 1), "Some text");
  EXPECT_EQ(Line(Contents("end.text"), 2) + " ", report);
  EXPECT_EQ(Contents("stderr.txt"),
            report + "\nThe program gave a screen or file operation a value it cannot use.\n");
}

TEST(Runtime, NoTypedKeyIsLostOrReorderedAcrossAFullPipeAndAHandOver) {
  TempFolder folder;
  std::filesystem::copy_file(KEY_READER, "READER.KVX");
  // More keys than the key pipe holds, in a pattern that shows any gap or swap.
  std::string typed;
  // The letters run a to z, then A to Z, and repeat after 52 keys: key 27 is 'B'.
  for (int i = 0; i < 50000; ++i)
    typed += static_cast<char>('a' + i % 26 + (i / 26 % 2) * ('A' - 'a'));
  int status = RunHeadless("type \"" + typed + "\"\n", [] {
    std::ofstream keys("keys.txt", std::ios::binary);
    // Reads part of a block, so that the module gets the rest of it first.
    for (int i = 0; i < 1000 + 17; ++i) keys << services::PollKey();
    // Closed before the hand-over so that these 1017 keys are in the file ahead of those the
    // module reads.
    keys.close();
    services::HandOver("READER.KVX");
  });
  EXPECT_EQ(status, 0);
  std::string got = Contents("keys.txt");
  EXPECT_EQ(got.size(), typed.size());
  EXPECT_TRUE(got == typed)
      << "the keys differ first at "
      << std::mismatch(got.begin(), got.end(), typed.begin(), typed.end()).first - got.begin();
}

TEST(Runtime, HandOverToAMissingFileIsErrorFiftyThree) {
  TempFolder folder;
  int status = RunHeadless("", [] {
    services::SetGraphicsMode();
    services::HandOver("WODRINE.KVX");
  });
  EXPECT_EQ(status, 53);
}

TEST(Runtime, AProgramThatDiesInALongPauseEndsTheRun) {
  TempFolder folder;
  console::host::RealClock clock;
  console::host::RealtimeDirector director;
  int status = RunOnConsole(clock, director, [] {
    // The child outlives the 100 ms in which the program enters its pause, then kills the program,
    // its parent.
    if (::fork() == 0) {
      ::usleep(100000);
      ::kill(::getppid(), SIGKILL);
      std::_Exit(0);
    }
    services::Pause(3600);
  });
  EXPECT_EQ(status, 128 + SIGKILL) << "124 means the console waited for the pause to end";
}

TEST(Runtime, AProgramThatAsksAgainBeforeItsAnswerIsStopped) {
  TempFolder folder;
  console::host::RealClock clock;
  console::host::RealtimeDirector director;
  int status = RunOnConsole(clock, director, [] {
    // Writes to the control socket directly, to send the beep without first reading the answer to
    // the pause.
    auto descriptors = console_link::Decode(std::getenv(console_link::kEnvironmentVariable));
    console_link::RequestMessage pause;
    pause.kind = console_link::Request::Pause;
    pause.value = 18;
    console_link::RequestMessage beep;
    beep.kind = console_link::Request::Beep;
    ::send(descriptors->control, &pause, sizeof pause, 0);
    ::send(descriptors->control, &beep, sizeof beep, 0);
    // Had the console answered both requests, the program would get past this loop and leave
    // notes.txt, which the test checks is absent.
    console_link::Reply reply;
    for (int answers = 0; answers < 2; ++answers)
      ::recv(descriptors->control, &reply, sizeof reply, 0);
    Note("went on");
    std::_Exit(0);
  });
  EXPECT_EQ(status, console::host::StatusCode(console::host::ExitStatus::Failed));
  // Under the running command's name, here the test program's.
  EXPECT_EQ(Contents("stderr.txt"), std::string(program_invocation_short_name) +
                                        ": the program sent a request before the last one was "
                                        "answered\n");
  EXPECT_FALSE(std::filesystem::exists("notes.txt")) << "the program was not stopped";
}

// Shows nothing, like the headless console, but a keyboard presses the space
// bar once, `after` the program first waits at a request: counted from there,
// not from the host's start, a program slow to start on a busy machine still
// polls before the key comes.
class SpaceBarLater : public console::host::Backend {
 public:
  explicit SpaceBarLater(std::chrono::milliseconds after) : after_(after) {}
  bool EnterGraphicsMode() override { return true; }
  void RestoreDisplay() override {}
  void Show(const console_link::Pixels&) override {}
  void ProgramWaits() override {
    if (!pressAt_) pressAt_ = std::chrono::steady_clock::now() + after_;
  }
  void Beep() override {}
  // Cuts the wait short at the moment of the press. The poll may also return early for a
  // descriptor, so the time is checked again before the key is given.
  void Wait(std::span<const int> watch, console::host::Moment deadline,
            console::host::Input& input) override {
    const bool due = pressAt_ && !pressed_;
    if (due) deadline = std::min(deadline, *pressAt_);
    std::vector<pollfd> fds;
    for (int fd : watch) fds.push_back({fd, POLLIN, 0});
    console::host::PollUntil(fds, deadline);
    if (due && std::chrono::steady_clock::now() >= *pressAt_) {
      input.keys.push_back({' ', 57});
      pressed_ = true;
    }
  }

 private:
  std::chrono::milliseconds after_;
  std::optional<std::chrono::steady_clock::time_point> pressAt_;
  bool pressed_ = false;
};

// Polls until the space bar comes, and notes how many polls came back empty.
void CountEmptyPollsUntilAKey(bool watchTheClock) {
  // One reading of the clock is the only difference between the two kinds of run.
  if (watchTheClock) services::ReadClock();
  int empty = 0;
  while (services::PollKey().empty()) ++empty;
  Note(std::to_string(empty));
}

TEST(Runtime, AnIdleProgramIsAnsweredAtTheNextKeyOrWhenItWatchesTheClockAtTheNextTick) {
  // The key comes after about five ticks.
  constexpr auto kKeyAfter = std::chrono::milliseconds(300);
  // 300 ms is about 5.5 ticks, so a program that watches the clock should see some five empty
  // polls; asking for 4 leaves room for a late start.
  for (bool watchTheClock : {false, true}) {
    TempFolder folder;
    console::host::RealClock clock;
    console::host::RealtimeDirector director;
    int status = RunOnConsole(
        clock, director, [=] { CountEmptyPollsUntilAKey(watchTheClock); },
        std::make_unique<SpaceBarLater>(kKeyAfter));
    ASSERT_EQ(status, 0);
    int empty = std::stoi(Contents("notes.txt"));
    if (watchTheClock)
      EXPECT_GE(empty, 4) << "each tick answers the wait, so the program sees empty polls";
    else
      EXPECT_EQ(empty, 1) << "only the first empty poll returns before the key";
  }
}

}  // namespace
