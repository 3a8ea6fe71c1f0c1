/*
 * Feeds the script director one stop of the program at a time and checks whether the run goes on
 * or ends, and with what status and message. A test parses a script into a ScriptedRun, then calls
 * At with a kind of stop, and the director works through the script against a console that only
 * counts typed keys. Setting that count to 0 plays the part of the program reading them.
 */
#include "console/headless/script_director.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder.h"

namespace console {
namespace {

// A console whose type-ahead only counts.
class CountingConsole : public Console {
 public:
  void Type(link::KeyRecord) override { ++waiting; }
  std::size_t KeysWaiting() const override { return waiting; }
  const link::Pixels& Picture() const override { return pixels; }

  std::size_t waiting = 0;
  link::Pixels pixels{};
};

// The director is built from the clock, so the clock must stay declared before it. A script that
// does not parse makes std::get throw.
struct ScriptedRun {
  explicit ScriptedRun(const char* text) : director(std::get<Script>(ParseScript(text)), clock) {}
  Decision At(StopKind kind) { return director.OnStop({kind}, console); }

  VirtualClock clock{{}};
  ScriptDirector director;
  CountingConsole console;
};

TEST(ScriptDirector, EachStopAnswersOneWaitButInputIsAState) {
  ScriptedRun run(
      "wait start\nwait input\nwait input\ntype \"a\"\nwait pause\nwait pause\nwait input\n");
  EXPECT_EQ(run.At(StopKind::Attach).goOn, GoOn::Now);
  // Both waits for input hold at the same idle stop, so the key is typed there.
  EXPECT_EQ(run.At(StopKind::Idle).goOn, GoOn::Now);
  EXPECT_EQ(run.console.waiting, 1u);
  // With a key left waiting, the last idle stop would let the program go on instead of ending the
  // run.
  run.console.waiting = 0;
  // The first pause answers one wait for a pause; the second needs the next pause.
  EXPECT_EQ(run.At(StopKind::Pause).goOn, GoOn::Now);
  EXPECT_EQ(run.At(StopKind::Pause).goOn, GoOn::Now);
  Decision last = run.At(StopKind::Idle);
  EXPECT_EQ(last.goOn, GoOn::EndRun);
  EXPECT_EQ(last.endStatus, ExitStatus::ScriptStuck) << "the script ran out at the prompt";
}

TEST(ScriptDirector, AWaitThatNeedsAKeyNobodyTypesEndsTheRun) {
  ScriptedRun run("wait input\nwait end\n");
  Decision decision = run.At(StopKind::Idle);
  EXPECT_EQ(decision.goOn, GoOn::EndRun);
  EXPECT_EQ(decision.endStatus, ExitStatus::ScriptStuck);
  EXPECT_EQ(decision.message, "script line 2 waits for the end while the program waits for a key");
}

TEST(ScriptDirector, KeysStillWaitingLetTheProgramGoOn) {
  ScriptedRun run("type \"ab\"\n");
  // No wait comes before the typing, so both keys are queued at the first stop.
  run.At(StopKind::Attach);
  EXPECT_EQ(run.At(StopKind::Idle).goOn, GoOn::Now) << "two keys are still to be read";
  run.console.waiting = 0;
  EXPECT_EQ(run.At(StopKind::Idle).goOn, GoOn::EndRun);
}

TEST(ScriptDirector, ASnapshotThatCannotBeWrittenEndsTheRunWithTwo) {
  // Makes a new folder the current one, so the relative paths land there. It holds no folder
  // "missing", so the second write fails.
  TempFolder folder;
  ScriptedRun run("snapshot first.text\nsnapshot missing/second.text\nwait end\n");
  Decision decision = run.At(StopKind::Attach);
  EXPECT_TRUE(std::filesystem::exists("first.text"));
  EXPECT_EQ(decision.goOn, GoOn::EndRun);
  EXPECT_EQ(decision.endStatus, ExitStatus::BadUsage);
  EXPECT_EQ(decision.message,
            "script line 2: cannot write missing/second.text: No such file or directory");
}

}  // namespace
}  // namespace console
