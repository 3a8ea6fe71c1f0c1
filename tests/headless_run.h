#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "console/backend.h"
#include "console/host.h"
#include "console/script_director.h"
#include "services/system/system.h"

// Runs `program` on the run-time, in a child of the test process, under a
// headless console driven by `script`. Returns the run's exit status; the
// console's stderr goes to `stderrFile`.
inline int RunHeadless(const std::string& script, const std::function<void()>& program,
                       const std::string& stderrFile = "stderr.txt",
                       console::ClockReading start = {}) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen(stderrFile.c_str(), "w", stderr) == nullptr) std::_Exit(101);
    auto parsed = console::ParseScript(script);
    if (!std::holds_alternative<console::Script>(parsed)) std::_Exit(102);
    console::VirtualClock clock(start);
    console::ScriptDirector director(std::get<console::Script>(std::move(parsed)), clock);
    auto backend = console::MakeHeadlessBackend();
    console::Host host(*backend, clock, director, {std::chrono::seconds(20)});
    host.HostThisProcess();
    services::system::StartProgram();
    program();
    services::system::EndProgram();
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
