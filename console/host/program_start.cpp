/*
 * Forks the program's process and divides the link and the held output between the two sides, each
 * closing the other's ends. ForkProgram returns in both processes, told apart by inProgram;
 * ExecProgram returns in neither case, success or failure.
 */
#include "console/host/program_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/host/close_if_open.h"
#include "console/host/exit_status.h"
#include "console/host/signals.h"

namespace console::host {
namespace {

// Clears FD_CLOEXEC, so the descriptor stays open across exec.
void Inherit(int fd) {
  ::fcntl(fd, F_SETFD, 0);
}

void SetUpProgramProcess(pid_t host, console_link::NewLink& link, HeldOutput& held) {
  // Its own process group, so ending the run also ends anything the program started;
  // and it dies with the host, however the host ends.
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A host that died before prctl took effect would bring no death signal; a changed parent id
  // shows it.
  if (::getppid() != host) std::_Exit(1);
  ReleaseRunSignals();
  for (int fd : {link.program.video, link.program.keys, link.program.control}) Inherit(fd);
  for (int* fd : {&link.host.video, &link.host.keys, &link.host.control, &link.keysReadByHost})
    CloseIfOpen(*fd);
  held.ConnectProgram();
  ::setenv(console_link::kEnvironmentVariable, console_link::Encode(link.program).c_str(), 1);
}

// Both sides call setpgid, so the group is set whichever runs first.
void KeepHostEnds(pid_t program, console_link::NewLink& link, HeldOutput& held) {
  ::setpgid(program, program);
  EndOnFatalSignal(program);
  held.CloseProgramEnds();
  for (int* fd : {&link.program.video, &link.program.keys, &link.program.control}) CloseIfOpen(*fd);
}

}  // namespace

console_link::Result<Forked> ForkProgram(console_link::NewLink& link, HeldOutput& held) {
  // Output still buffered would be copied by the fork and could be written twice.
  std::fflush(nullptr);
  pid_t host = ::getpid();
  // Held until return: in the host past KeepHostEnds, in the program past the reset of its
  // handlers.
  FatalSignalsHeldBack heldBack;
  pid_t program = ::fork();
  if (program < 0) return console_link::SystemError::Last("fork");
  if (program == 0) {
    SetUpProgramProcess(host, link, held);
    return Forked{.inProgram = true};
  }
  KeepHostEnds(program, link, held);
  return Forked{.program = program};
}

void ExecProgram(char** argv) {
  ::execvp(argv[0], argv);
  // Saved at once, as fprintf may change errno before the exit status is chosen.
  int execError = errno;
  std::fprintf(stderr, "%s: cannot run %s: %s\n", program_invocation_short_name, argv[0],
               std::strerror(execError));
  std::_Exit(StatusCode(ExecFailureStatus(execError)));
}

}  // namespace console::host
