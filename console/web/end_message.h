#pragma once

#include <chrono>
#include <string>
#include <string_view>

// The plain sentence the page shows when a run ends, with "Start again".
namespace console::web {

enum class EndReason {
  ProgramEnded,    // the last program ended, or died
  Idle,            // no key came for the idle limit
  ServerFull,      // no run was started: the server runs as many as it may
  ServerStopping,  // the server was stopped
  CannotStart,     // the run could not be set up on the server
  TabClosed,       // the page said goodbye and did not come back
  NotResumed,      // the connection was lost and no page came back for the resume limit
  // A page came back with a secret that is no run's here: its server was
  // restarted without taking the run back, or the run has ended.
  Gone,
};

// What the server's log says about a run's end.
std::string EndLogLine(EndReason reason, int status);

// `failure` is the program's own sentence about its failure, where it gave one.
std::string EndSentence(EndReason reason, int status, std::chrono::milliseconds idleLimit,
                        std::string_view failure);

}  // namespace console::web
