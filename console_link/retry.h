#pragma once

#include <cerrno>

// The one place that calls the system again when a signal broke off the call.
namespace console_link {

// Calls `call` until it ends otherwise than failing with EINTR, and returns
// what it returned last. For calls that report failure by a negative result
// (read, write, waitpid, flock, ...); close is never retried, as Linux has
// already closed the descriptor when it reports EINTR.
template <class Call>
auto RetryOnInterrupt(Call call) {
  auto got = call();
  while (got < 0 && errno == EINTR) got = call();
  return got;
}

}  // namespace console_link
