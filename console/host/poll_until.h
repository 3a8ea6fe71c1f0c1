#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// Waiting on descriptors until a moment on the steady clock, to the
// nanosecond rather than rounded up to whole milliseconds.
namespace console::host {

using Moment = std::chrono::steady_clock::time_point;
inline constexpr Moment kNever = Moment::max();

// Polls `fds` until one has an event or `deadline` passes; what ppoll returns.
int PollUntil(std::span<pollfd> fds, Moment deadline);

// Bit i set where the first `count` of `fds`, after a poll, had an event.
std::uint32_t EventsAmongFirst(std::span<const pollfd> fds, std::size_t count);

}  // namespace console::host
