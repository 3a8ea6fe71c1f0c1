#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "console/host/clock.h"
#include "console/host/exit_status.h"
#include "console_link/protocol.h"

// Who decides when a program stopped at a request goes on: the user's real
// time, or the headless console's script.
namespace console::host {

enum class StopKind { Attach, Pause, Idle, End };

struct Stop {
  StopKind kind = StopKind::Attach;
  std::uint32_t ticks = 0;  // of a pause
  bool wantsTick = false;   // of an idle program that has read the clock since its last key
};

// What happens next to the program stopped at a request.
enum class Next {
  AnswerNow,
  AnswerWhenPauseIsOver,  // when the pause's ticks have passed on the real clock
  AnswerAtKey,
  AnswerAtKeyOrTick,
  EndRun,  // stop the program and end the run with `endStatus`
};

struct Decision {
  Decision(Next then = Next::AnswerNow) : next(then) {}
  Decision(Next then, ExitStatus status, std::string why)
      : next(then), endStatus(status), message(std::move(why)) {}

  Next next;
  ExitStatus endStatus = ExitStatus::Done;
  std::string message;  // for EndRun: why, shown on stderr
};

// What a director may do to the console while the program waits.
class StoppedProgram {
 public:
  virtual ~StoppedProgram() = default;
  virtual void Type(console_link::KeyRecord key) = 0;
  virtual std::size_t KeysWaiting() const = 0;
  virtual const console_link::Pixels& Picture() const = 0;
};

class Director {
 public:
  virtual ~Director() = default;
  virtual Decision OnStop(const Stop& stop, StoppedProgram& console) = 0;
};

// Real time: a pause lasts its ticks; an idle program waits for a key, and
// also for the next tick when it watches the time.
class RealtimeDirector : public Director {
 public:
  Decision OnStop(const Stop& stop, StoppedProgram& console) override {
    switch (stop.kind) {
      case StopKind::Pause:
        return {Next::AnswerWhenPauseIsOver};
      case StopKind::Idle:
        if (console.KeysWaiting() > 0) return {Next::AnswerNow};
        return {stop.wantsTick ? Next::AnswerAtKeyOrTick : Next::AnswerAtKey};
      default:
        return {Next::AnswerNow};
    }
  }
};

}  // namespace console::host
