#pragma once

#include <csignal>

namespace console::host {

// The signals that end a process at once: the host and the terminal catch them
// to put things right, then die of the same signal.
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace console::host
