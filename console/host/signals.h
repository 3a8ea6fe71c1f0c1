#pragma once

#include <sys/types.h>

// The signals the host handles while it runs a program. SIGTERM, SIGHUP and
// SIGINT end the run at the loop's next turn, which a pipe wakes; a fatal
// signal ends the program's process group first, then the host dies of it.
namespace console::host {

// Installs the handlers, once the wake pipe is made; without it, none.
void CatchRunSignals();
// In the program's process: the default actions back, and the wake pipe closed.
void ReleaseRunSignals();
// The process group that a fatal signal in the host ends first.
void EndOnFatalSignal(pid_t programGroup);
// The terminating signal caught since the run began, 0 for none.
int CaughtSignal();
// Readable once a terminating signal is caught; -1 where the handlers are not installed.
int SignalWakeFd();

}  // namespace console::host
