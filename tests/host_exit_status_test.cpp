/*
 * Forks real children that exit or kill themselves, and checks the single number made from their
 * wait status: the exit status itself, or 128 plus the signal.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "console/host/exit_status.h"

namespace console::host {
namespace {

// The wait status of a child that ran `end`.
template <class End>
int WaitStatusOfChild(End end) {
  pid_t pid = ::fork();
  if (pid == 0) {
    end();
    // Reached only if `end` returns; the child must not run on into the test, and no case expects
    // 99.
    std::_Exit(99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(HostExitStatus, IsTheExitStatusOrTheSignalAboveTheBase) {
  EXPECT_EQ(StatusOf(WaitStatusOfChild([] { std::_Exit(0); })), 0);
  EXPECT_EQ(StatusOf(WaitStatusOfChild([] { std::_Exit(3); })), 3);
  EXPECT_EQ(StatusOf(WaitStatusOfChild([] { std::_Exit(255); })), 255);
  EXPECT_EQ(StatusOf(WaitStatusOfChild([] { ::raise(SIGKILL); })), 128 + SIGKILL);
  EXPECT_EQ(StatusOf(WaitStatusOfChild([] { ::raise(SIGTERM); })), 128 + SIGTERM);
}

}  // namespace
}  // namespace console::host
