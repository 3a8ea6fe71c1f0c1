#include "console/host/poll_until.h"

#include <ctime>

namespace console::host {

int PollUntil(std::span<pollfd> fds, Moment deadline) {
  if (deadline == kNever) return ::ppoll(fds.data(), fds.size(), nullptr, nullptr);
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
      deadline - std::chrono::steady_clock::now());
  long long nanoseconds = left.count() > 0 ? left.count() : 0;
  timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                   static_cast<long>(nanoseconds % 1'000'000'000)};
  return ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
}

}  // namespace console::host
