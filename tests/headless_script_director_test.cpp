/*
 * Drives the script director without a real program: a test hands it one stop after another and
 * checks whether the program may go on or the run ends, and with what status and message. The
 * console passed along is a fake whose count of waiting keys the test resets by hand, which stands
 * for the program reading them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "console/headless/script_director.h"
#include "temp_folder.h"

namespace console::headless {
namespace {

// A console whose type-ahead only counts.
class CountingConsole : public host::StoppedProgram {
 public:
  // The key itself is dropped; the tests only need to know how many are waiting.
  void Type(console_link::KeyRecord) override { ++waiting; }
  std::size_t KeysWaiting() const override { return waiting; }
  const console_link::Pixels& Picture() const override { return pixels; }

  std::size_t waiting = 0;
  console_link::Pixels pixels{};
};

struct ScriptedRun {
  // The text must be a valid script, as the parse result is dereferenced directly.
  explicit ScriptedRun(const char* text) : director(*ParseScript(text), clock) {}
  host::Decision At(host::StopKind kind) { return director.OnStop({kind}, console); }

  // Must stay declared before the director, which is constructed with it: members are initialised
  // in the order of their declaration.
  host::VirtualClock clock{{}};
  ScriptDirector director;
  CountingConsole console;
};

TEST(ScriptDirector, EachStopAnswersOneWaitButInputIsAState) {
  ScriptedRun run(
      "wait start\nwait input\nwait input\ntype \"a\"\nwait pause\nwait pause\nwait input\n");
  EXPECT_EQ(run.At(host::StopKind::Attach).next, host::Next::AnswerNow);
  // Both waits for input hold at the same idle stop, so the key is typed there.
  EXPECT_EQ(run.At(host::StopKind::Idle).next, host::Next::AnswerNow);
  EXPECT_EQ(run.console.waiting, 1u);
  // The program has read the key. Left waiting, it would let the last idle stop be answered
  // instead of ending the run.
  run.console.waiting = 0;
  // The first pause answers one wait for a pause; the second needs the next pause.
  EXPECT_EQ(run.At(host::StopKind::Pause).next, host::Next::AnswerNow);
  EXPECT_EQ(run.At(host::StopKind::Pause).next, host::Next::AnswerNow);
  console::host::Decision last = run.At(host::StopKind::Idle);
  EXPECT_EQ(last.next, host::Next::EndRun);
  EXPECT_EQ(last.endStatus, host::ExitStatus::ScriptStuck) << "the script ran out at the prompt";
}

TEST(ScriptDirector, AWaitThatNeedsAKeyNobodyTypesEndsTheRun) {
  ScriptedRun run("wait input\nwait end\n");
  console::host::Decision decision = run.At(host::StopKind::Idle);
  EXPECT_EQ(decision.next, host::Next::EndRun);
  EXPECT_EQ(decision.endStatus, host::ExitStatus::ScriptStuck);
  EXPECT_EQ(decision.message, "script line 2 waits for the end while the program waits for a key");
}

TEST(ScriptDirector, KeysStillWaitingLetTheProgramGoOn) {
  ScriptedRun run("type \"ab\"\n");
  // The keys are typed at this first stop, since no wait comes before them.
  run.At(host::StopKind::Attach);
  EXPECT_EQ(run.At(host::StopKind::Idle).next, host::Next::AnswerNow)
      << "two keys are still to be read";
  run.console.waiting = 0;
  EXPECT_EQ(run.At(host::StopKind::Idle).next, host::Next::EndRun);
}

TEST(ScriptDirector, ASnapshotThatCannotBeWrittenEndsTheRunWithTwo) {
  TempFolder folder;
  ScriptedRun run("snapshot first.text\nsnapshot missing/second.text\nwait end\n");
  // Both snapshots come before any wait, so this one stop takes them in turn; the first file stays
  // when the second fails.
  console::host::Decision decision = run.At(host::StopKind::Attach);
  EXPECT_TRUE(std::filesystem::exists("first.text"));
  EXPECT_EQ(decision.next, host::Next::EndRun);
  EXPECT_EQ(decision.endStatus, host::ExitStatus::BadUsage);
  EXPECT_EQ(decision.message,
            "script line 2: cannot write missing/second.text: No such file or directory");
}

}  // namespace
}  // namespace console::headless
