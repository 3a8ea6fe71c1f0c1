#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/web/run_confinement.h"
#include "console_link/system_error.h"

// The start of one browser tab's run: the server forks a console host, a
// process of its own, started in the run's folder, that talks to the server
// over a socketpair. A run that crashes or hangs cannot touch the server or
// the other runs.
namespace console::web {

struct ForkedHost {
  pid_t pid = -1;    // the host's process; its exit status is the run's
  int channel = -1;  // the server's end of the socketpair
};

// Forks the host for `program` (the file and its arguments) in `folder`;
// the program runs under `confinement`, or not at all. Given `outlive`, a
// run whose server dies without ending it waits that long for a new server.
// In a new process: becomes the run's host, over `channel`, and exits with
// the run's status.
[[noreturn]] void BeTheRun(int channel, const std::filesystem::path& folder,
                           const std::vector<std::string>& program,
                           const RunConfinement& confinement,
                           std::optional<std::chrono::milliseconds> outlive);

console_link::Result<ForkedHost, console_link::Refusal> ForkHost(
    const std::filesystem::path& folder, const std::vector<std::string>& program,
    const RunConfinement& confinement, std::optional<std::chrono::milliseconds> outlive);

}  // namespace console::web
