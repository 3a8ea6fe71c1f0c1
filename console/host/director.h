#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "console/host/clock.h"
#include "console/host/exit_status.h"
#include "link/protocol.h"

// Who decides when a program stopped at a request goes on: the user's real
// time, or the headless console's script.
namespace console {

enum class StopKind { Attach, Pause, Idle, End };

struct Stop {
  StopKind kind = StopKind::Attach;
  std::uint32_t ticks = 0;  // of a pause
  bool wantsTick = false;   // of an idle program that has read the clock since its last key
};

enum class GoOn {
  Now,
  WhenPauseIsOver,  // when the pause's ticks have passed on the real clock
  AtKey,            // at the next key
  AtKeyOrTick,      // at the next key or the next tick
  EndRun,           // stop the program and end the run with `endStatus`
};

struct Decision {
  Decision(GoOn goOnWhen = GoOn::Now) : goOn(goOnWhen) {}
  Decision(GoOn goOnWhen, ExitStatus status, std::string why)
      : goOn(goOnWhen), endStatus(status), message(std::move(why)) {}

  GoOn goOn;
  ExitStatus endStatus = ExitStatus::Done;
  std::string message;  // for EndRun: why, shown on stderr
};

// What a director may do to the console while the program waits.
class Console {
 public:
  virtual ~Console() = default;
  virtual void Type(link::KeyRecord key) = 0;
  virtual std::size_t KeysWaiting() const = 0;
  virtual const link::Pixels& Picture() const = 0;
};

class Director {
 public:
  virtual ~Director() = default;
  virtual Decision OnStop(const Stop& stop, Console& console) = 0;
};

// Real time: a pause lasts its ticks; an idle program waits for a key, and
// also for the next tick when it watches the time.
class RealtimeDirector : public Director {
 public:
  Decision OnStop(const Stop& stop, Console& console) override {
    switch (stop.kind) {
      case StopKind::Pause:
        return {GoOn::WhenPauseIsOver};
      case StopKind::Idle:
        if (console.KeysWaiting() > 0) return {GoOn::Now};
        return {stop.wantsTick ? GoOn::AtKeyOrTick : GoOn::AtKey};
      default:
        return {GoOn::Now};
    }
  }
};

}  // namespace console
