#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/web/run_state.h"

// Taking back, as a server starts, the runs that a server that died left in
// its folder: each host that waits for a new server is connected to, and
// tells what it kept.
namespace console::web {

struct KeptRun {
  int channel = -1;  // connected to the run's host, as a forked host's channel is
  pid_t host = -1;
  std::filesystem::path folder;
  std::string secret;
  RunState state;  // where the run had got to: its last key number, picture and text
};

// The runs in the server's `folder` whose hosts answer; the host sockets of
// the rest are removed, and their run folders handed to `ended`, which
// removes them.
std::vector<KeptRun> ReachKeptRuns(
    const std::filesystem::path& folder,
    const std::function<void(const std::filesystem::path& runFolder)>& ended);

}  // namespace console::web
