/*
 * Turns a steady-clock deadline into the relative timeout ppoll takes, and packs poll results into
 * a bit mask.
 */
#include "console/host/poll_until.h"

#include <ctime>

namespace console::host {

int PollUntil(std::span<pollfd> fds, Moment deadline) {
  if (deadline == kNever) return ::ppoll(fds.data(), fds.size(), nullptr, nullptr);
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
      deadline - std::chrono::steady_clock::now());
  // A deadline already past gives a zero timeout, so ppoll still reports what is ready.
  long long nanoseconds = left.count() > 0 ? left.count() : 0;
  timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                   static_cast<long>(nanoseconds % 1'000'000'000)};
  return ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
}

std::uint32_t EventsAmongFirst(std::span<const pollfd> fds, std::size_t count) {
  // Events on the first and third descriptors give 1 | 4 = 5; the mask has room for 32.
  std::uint32_t events = 0;
  for (std::size_t i = 0; i < count && i < fds.size(); ++i)
    if (fds[i].revents != 0) events |= std::uint32_t{1} << i;
  return events;
}

}  // namespace console::host
