/*
 * Switches the descriptor to non-blocking mode for the call and polls whenever it is full.
 */
#include "console/host/last_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console_link/retry.h"

namespace console::host {

void LastOutput::Write(int fd, std::string_view bytes) {
  if (stalled_ || bytes.empty()) return;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (!bytes.empty()) {
    ssize_t wrote =
        console_link::RetryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (wrote > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
      continue;
    }
    // The limit holds for each wait, not the whole call: at 500 ms, a reader that makes room every
    // 400 ms still gets everything.
    pollfd ready{fd, POLLOUT, 0};
    if (wrote < 0 && errno == EAGAIN && ::poll(&ready, 1, static_cast<int>(stall_.count())) > 0)
      continue;
    stalled_ = wrote < 0 && errno == EAGAIN;
    break;
  }
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
}

}  // namespace console::host
