#pragma once

#include <sys/types.h>

#include <csignal>

// The signals the host handles while it runs a program. Every signal whose
// default action ends the process, other than the fatal ones, ends the run at
// the loop's next turn, which a pipe wakes; once the display is restored the
// console dies of it. A fatal signal ends the program's process group first,
// then the host dies of it.
namespace console::host {

// Installs the handlers, once the wake pipe is made; without it, none.
void CatchRunSignals();
// In the program's process: the default actions back, and the wake pipe closed.
void ReleaseRunSignals();
// The process group that a fatal signal in the host ends first.
void EndOnFatalSignal(pid_t programGroup);
// Holds fatal signals sent to this process back while it lives, as across the
// program's fork: one sent as soon as the program runs then finds its group
// noted, instead of the host dying before it knows what to end.
class FatalSignalsHeldBack {
 public:
  FatalSignalsHeldBack();
  ~FatalSignalsHeldBack();
  FatalSignalsHeldBack(const FatalSignalsHeldBack&) = delete;
  FatalSignalsHeldBack& operator=(const FatalSignalsHeldBack&) = delete;

 private:
  sigset_t previous_{};
};
// The terminating signal caught since the run began, 0 for none.
int CaughtSignal();
// Where a signal ended the run, ends the process with that signal, as a
// shell expects of a program it killed; call it once the display is restored.
void DieOfCaughtSignal();
// True once after SIGTSTP, or SIGTTIN or SIGTTOU sent with kill: the user asked
// to stop the console for a while.
bool TakeStopRequest();
// Stops this process and its process group, the shell's job, as SIGTSTP's
// default action does; returns once continued, with the stop caught again.
void StopThisProcess();
// Readable once a terminating signal or a stop request is caught; -1 where the handlers are not
// installed.
int SignalWakeFd();

}  // namespace console::host
