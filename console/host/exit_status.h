#pragma once

#include <cerrno>

// The console's own exit statuses. Otherwise it exits with the last program's
// status, or with 128 + N when stopped by signal N.
namespace console::host {

enum class ExitStatus : int {
  Done = 0,
  Failed = 1,                // the console could not run, or the program broke the protocol
  BadUsage = 2,              // a bad option or script line, or a snapshot that cannot be written
  ScriptStuck = 3,           // the program waits for a key that the script will not type
  TimedOut = 124,            // --timeout ran out
  ProgramNotRunnable = 126,  // the program file exists but cannot be run
  ProgramNotFound = 127,
  Interrupted = 130,  // the user's quit gesture, as for Ctrl+C in a shell
};

inline constexpr int kSignalStatusBase = 128;

// The status a shell gives a process that ended with `waitStatus` (as waitpid
// reports it): its exit status, or kSignalStatusBase + the signal that ended it.
int StatusOf(int waitStatus);

constexpr int StatusCode(ExitStatus status) {
  return static_cast<int>(status);
}

// As shells have it, for a program that could not be started: not found for a
// missing file or a path through something that is not a folder, else cannot run.
constexpr ExitStatus ExecFailureStatus(int error) {
  return error == ENOENT || error == ENOTDIR ? ExitStatus::ProgramNotFound
                                             : ExitStatus::ProgramNotRunnable;
}

}  // namespace console::host
