/*
 * Plays a script against a running program, moving on only when the program stops. Each stop first
 * has to satisfy the wait left pending, if there is one; then script lines run until one waits,
 * one fails or the script ends. The position and the pending wait are kept between stops.
 */
#include "console/script_director.h"

#include <cstring>

#include "console/snapshot.h"

namespace console {
namespace {

// Joins the lambdas into one visitor, so an action type without a handler fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

StopKind StopFor(WaitFor wait) {
  switch (wait) {
    case WaitFor::Input:
      return StopKind::Idle;
    case WaitFor::Pause:
      return StopKind::Pause;
    case WaitFor::Start:
      return StopKind::Attach;
    case WaitFor::End:
      return StopKind::End;
  }
  return StopKind::End;
}

}  // namespace

bool ScriptDirector::Satisfies(WaitFor wait, const Stop& stop, const Console& console) const {
  if (stop.kind != StopFor(wait)) return false;
  // An idle stop with keys still queued does not count as waiting for input, since the program has
  // yet to read them.
  return wait != WaitFor::Input || console.KeysWaiting() == 0;
}

Decision ScriptDirector::OnStop(const Stop& stop, Console& console) {
  // A stop satisfies at most one wait: a second wait for the same kind lets the
  // program go on to its next stop.
  bool stopUsed = false;
  if (waiting_) {
    if (!Satisfies(*waiting_, stop, console)) return {GoOn::Now};
    waiting_.reset();
    stopUsed = true;
  }
  while (next_ < script_.size()) {
    // The position moves on before the action runs, so a wait that returns is not read again;
    // waiting_ carries it to later stops.
    const ScriptLine& line = script_[next_++];
    std::optional<Decision> decision = std::visit(
        Overloaded{
            [&](const TypeKeys& type) -> std::optional<Decision> {
              for (link::KeyRecord key : type.keys) console.Type(key);
              return std::nullopt;
            },
            [&](const Wait& wait) -> std::optional<Decision> {
              // With two pause waits in a row, the first takes this stop and the second is left
              // for the next pause.
              if (!stopUsed && Satisfies(wait.what, stop, console)) {
                stopUsed = true;
                return std::nullopt;
              }
              waiting_ = wait.what;
              return Decision{GoOn::Now};
            },
            [&](const SetClock& set) -> std::optional<Decision> {
              clock_.Set(set.reading);
              return std::nullopt;
            },
            [&](const Snapshot& snapshot) -> std::optional<Decision> {
              if (int error = WriteSnapshot(console.Picture(), snapshot.file, snapshot.format))
                return Decision{GoOn::EndRun, 2,
                                "script line " + std::to_string(line.number) + ": cannot write " +
                                    snapshot.file + ": " + std::strerror(error)};
              return std::nullopt;
            },
        },
        line.action);
    if (decision) return *decision;
  }
  // No line is left that could type a key, so going on would wait forever.
  if (stop.kind == StopKind::Idle && console.KeysWaiting() == 0)
    return {GoOn::EndRun, 3, "the script ran out while the program waits for a key"};
  return {GoOn::Now};
}

}  // namespace console
