#include "console/web/service_notify.h"

#include <systemd/sd-daemon.h>

#include <cstdio>
#include <cstring>

namespace console::web {
namespace {

// A manager that cannot be told is worth a line in the log, not a stop: it
// sees the server's state from its process as well.
void Notify(const char* state, const char* what) {
  int sent = ::sd_notify(0, state);
  if (sent < 0)
    std::fprintf(stderr, "console: cannot tell the service manager that the server %s: %s\n", what,
                 std::strerror(-sent));
}

}  // namespace

void NotifyReady() {
  Notify("READY=1", "is ready");
}

void NotifyStopping() {
  Notify("STOPPING=1", "stops");
}

}  // namespace console::web
