#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "console/headless/headless.h"
#include "console/headless/script_director.h"
#include "console/host/exit_status.h"
#include "console/host/host.h"
#include "services/system.h"

// Runs `program` on the run-time, in a child of the test process, under a
// console with that backend (headless where none is given). Returns the run's
// exit status; the console's stderr goes to stderr.txt.
inline int RunOnConsole(console::host::Clock& clock, console::host::Director& director,
                        const std::function<void()>& program,
                        std::unique_ptr<console::host::Backend> backend = nullptr) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen("stderr.txt", "w", stderr) == nullptr) std::_Exit(101);
    if (!backend) backend = console::headless::MakeHeadlessBackend();
    console::host::Host host(*backend, clock, director, {std::chrono::seconds(20)});
    host.HostThisProcess();
    services::StartProgram();
    program();
    services::EndProgram();
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return console::host::StatusOf(status);
}

// The same, with the virtual clock and `script` deciding when the program goes on.
inline int RunHeadless(const std::string& script, const std::function<void()>& program) {
  auto parsed = console::headless::ParseScript(script);
  if (!parsed) return -1;
  console::host::VirtualClock clock({});
  console::headless::ScriptDirector director(std::move(*parsed), clock);
  return RunOnConsole(clock, director, program);
}
