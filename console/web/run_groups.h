#pragma once

#include <filesystem>
#include <optional>

// The cgroup the server divides among its runs, where the system gives it
// one: the server's own cgroup (a service's with Delegate=), that it may
// change. The server moves itself into a child of its own there, so that the
// cgroup's controllers can be handed on to each run's.
namespace console::web {

struct RunGroups {
  std::filesystem::path folder;  // where each run's cgroup is made
  bool processes = false;        // whether the runs' cgroups limit processes
  bool memory = false;           // and memory
};

// Sets the server's cgroup up for its runs; none where this server's
// cgroup is the system's root, not its to change, or on no cgroup2.
std::optional<RunGroups> TakeRunGroups();

}  // namespace console::web
