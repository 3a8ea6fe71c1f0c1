/*
 * Maps a wait status to one number: exit 3 stays 3, SIGKILL gives 137.
 */
#include "console/host/exit_status.h"

#include <sys/wait.h>

namespace console::host {

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return kSignalStatusBase + WTERMSIG(waitStatus);
  return 255;
}

}  // namespace console::host
