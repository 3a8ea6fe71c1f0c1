#pragma once

#include <poll.h>

#include <chrono>
#include <span>

// Waiting on descriptors until a moment on the steady clock, to the
// nanosecond rather than rounded up to whole milliseconds.
namespace console {

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// Polls `fds` until one has an event or `deadline` passes; what ppoll returns.
int PollUntil(std::span<pollfd> fds, Deadline deadline);

}  // namespace console
