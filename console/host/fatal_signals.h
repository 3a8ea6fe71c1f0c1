#pragma once

#include <csignal>

namespace console::host {

// The signals that end a process at once: the host and the terminal catch them
// to put things right, then die of the same signal.
// A trap or a refused system call comes back at once when its handler returns.
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

}  // namespace console::host
