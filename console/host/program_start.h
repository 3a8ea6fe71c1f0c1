#pragma once

#include <sys/types.h>

#include "console/host/held_output.h"
#include "console_link/link.h"
#include "console_link/system_error.h"

// Starting a program under the host: the fork, the set-up of the program's
// process, and the program file run in it.
namespace console::host {

// The process a fork goes on in: the program's, or the host, which knows the program's id.
struct Forked {
  bool inProgram = false;
  pid_t program = -1;  // in the host
};

// Forks the program's process. There, the process is made ready for the
// program: a process group of its own that dies with the host, the signals'
// default actions, only the program's ends of the link and of the held
// output, and the link in the environment. In the host, only the host's ends
// stay open, and a fatal signal ends the program's group.
console_link::Result<Forked> ForkProgram(console_link::NewLink& link, HeldOutput& held);

// Runs the program file `argv[0]` in this process; where it cannot, says why
// and exits with the status a shell would give.
[[noreturn]] void ExecProgram(char** argv);

}  // namespace console::host
