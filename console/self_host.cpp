/*
 * Builds the backend, clock and director before the Host made from them, so that they are
 * destroyed after it.
 */
#include "console/self_host.h"

#include <cstdio>
#include <cstdlib>

#include "console/backend.h"
#include "console/host.h"

namespace console {

void HostThisProgram() {
  std::string why;
  auto backend = MakeBackend(BackendKind::Default, why);
  RealClock clock;
  RealtimeDirector director;
  Host host(*backend, clock, director, {});
  host.HostThisProcess();
}

}  // namespace console
