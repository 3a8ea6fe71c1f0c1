#include "console/web/service_notify.h"

#include <dlfcn.h>
#include <systemd/sd-daemon.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace console::web {
namespace {

// The soname of Debian's libsystemd0. It is loaded only where a service manager
// listens: linked, it and the libraries it brings would cost every console
// process more than a megabyte of memory.
constexpr const char* kLibsystemd = "libsystemd.so.0";

using SdNotify = decltype(&::sd_notify);

SdNotify LoadNotify() {
  void* library = ::dlopen(kLibsystemd, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "console: cannot load %s to tell the service manager: %s\n", kLibsystemd,
                 ::dlerror());
    return nullptr;
  }
  return reinterpret_cast<SdNotify>(::dlsym(library, "sd_notify"));
}

// A manager that cannot be told is worth a line in the log, not a stop: it
// sees the server's state from its process as well.
void Notify(const char* state, const char* what) {
  if (std::getenv("NOTIFY_SOCKET") == nullptr) return;
  static const SdNotify notify = LoadNotify();
  int sent = notify ? notify(0, state) : -ENOSYS;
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
