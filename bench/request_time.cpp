#include "request_time.h"

#include <sys/socket.h>
#include <sys/types.h>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point sentAt;
std::chrono::nanoseconds total{0};

}  // namespace

extern "C" {

ssize_t __real_send(int fd, const void* buffer, size_t length, int flags);
ssize_t __real_recv(int fd, void* buffer, size_t length, int flags);

ssize_t __wrap_send(int fd, const void* buffer, size_t length, int flags) {
  sentAt = Clock::now();
  return __real_send(fd, buffer, length, flags);
}

// A program waits for its answer; the host only ever looks without waiting.
ssize_t __wrap_recv(int fd, void* buffer, size_t length, int flags) {
  ssize_t got = __real_recv(fd, buffer, length, flags);
  if ((flags & MSG_DONTWAIT) == 0) total += Clock::now() - sentAt;
  return got;
}

}  // extern "C"

namespace bench {

std::chrono::nanoseconds TimeInRequests() {
  return total;
}

}  // namespace bench
