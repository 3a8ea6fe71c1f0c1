/*
 * Carries the script along one stop of the program at a time. OnStop first settles the wait left
 * from an earlier stop, if there is one, then runs script lines until a wait this stop does not
 * answer or until the script is used up. `next_`, `waiting_` and `waitingLine_` keep the place in
 * the script from one stop to the next. A stop where the program wants a key that no script line
 * will type ends the run as ScriptStuck.
 */
#include "console/headless/script_director.h"

#include <cstring>
#include <string_view>

#include "console/headless/snapshot.h"

namespace console::headless {
namespace {

// Joins lambdas into one callable, so std::visit picks the one for each alternative; an
// alternative of ScriptLine::Action without a lambda does not compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Spelled out for compilers without deduction for aggregates.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

host::StopKind StopFor(WaitFor wait) {
  switch (wait) {
    case WaitFor::Input:
      return host::StopKind::Idle;
    case WaitFor::Pause:
      return host::StopKind::Pause;
    case WaitFor::Start:
      return host::StopKind::Attach;
    case WaitFor::End:
      return host::StopKind::End;
  }
  return host::StopKind::End;
}

std::string_view NameOf(WaitFor wait) {
  switch (wait) {
    case WaitFor::Input:
      return "input";
    case WaitFor::Pause:
      return "a pause";
    case WaitFor::Start:
      return "a start";
    case WaitFor::End:
      return "the end";
  }
  return {};
}

}  // namespace

bool ScriptDirector::Satisfies(WaitFor wait, const host::Stop& stop,
                               const host::StoppedProgram& console) const {
  if (stop.kind != StopFor(wait)) return false;
  // Keys still waiting mean the program has not yet used all that was typed, so an input wait
  // holds on.
  return wait != WaitFor::Input || console.KeysWaiting() == 0;
}

// Needs `waiting_` to be set, as the message reads it; both calls in OnStop see to that.
host::Decision ScriptDirector::Proceed(const host::Stop& stop,
                                       const host::StoppedProgram& console) const {
  // Only the script types keys and moves the clock: a program waiting for a key
  // while the script waits for something else would wait for ever.
  if (stop.kind == host::StopKind::Idle && console.KeysWaiting() == 0)
    return {host::Next::EndRun, host::ExitStatus::ScriptStuck,
            "script line " + std::to_string(waitingLine_) + " waits for " +
                std::string(NameOf(*waiting_)) + " while the program waits for a key"};
  return {host::Next::AnswerNow};
}

host::Decision ScriptDirector::OnStop(const host::Stop& stop, host::StoppedProgram& console) {
  // A stop answers one wait for it. Waiting for input is waiting for a state,
  // not an event, so the same stop may answer it again.
  bool stopUsed = false;
  // Two `wait pause` lines in a row need two pauses.
  auto answers = [&](WaitFor wait) {
    return Satisfies(wait, stop, console) && (!stopUsed || wait == WaitFor::Input);
  };
  if (waiting_) {
    if (!answers(*waiting_)) return Proceed(stop, console);
    waiting_.reset();
    stopUsed = true;
  }
  while (next_ < script_.size()) {
    // `next_` moves on before the line runs: a wait left open lives on in `waiting_` and is not
    // read from the script again.
    const ScriptLine& line = script_[next_++];
    std::optional<host::Decision> decision = std::visit(
        Overloaded{
            [&](const TypeKeys& type) -> std::optional<host::Decision> {
              for (console_link::KeyRecord key : type.keys) console.Type(key);
              return std::nullopt;
            },
            [&](const Wait& wait) -> std::optional<host::Decision> {
              if (answers(wait.what)) {
                stopUsed = true;
                return std::nullopt;
              }
              waiting_ = wait.what;
              waitingLine_ = line.number;
              return Proceed(stop, console);
            },
            [&](const SetClock& set) -> std::optional<host::Decision> {
              clock_.Set(set.reading);
              return std::nullopt;
            },
            [&](const Snapshot& snapshot) -> std::optional<host::Decision> {
              auto written = WriteSnapshot(console.Picture(), snapshot.file, snapshot.format);
              if (!written)
                return host::Decision{host::Next::EndRun, host::ExitStatus::BadUsage,
                                      "script line " + std::to_string(line.number) +
                                          ": cannot write " + snapshot.file + ": " +
                                          std::strerror(written.error().number)};
              return std::nullopt;
            },
        },
        line.action);
    if (decision) return *decision;
  }
  // With the script used up the program may still run to its end; only a wait for a key cannot be
  // met.
  if (stop.kind == host::StopKind::Idle && console.KeysWaiting() == 0)
    return {host::Next::EndRun, host::ExitStatus::ScriptStuck,
            "the script ran out while the program waits for a key"};
  return {host::Next::AnswerNow};
}

}  // namespace console::headless
