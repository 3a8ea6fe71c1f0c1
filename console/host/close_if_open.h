#pragma once

#include <unistd.h>

namespace console::host {

// Closes a descriptor the host may or may not hold, and marks it as held no more.
inline void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace console::host
