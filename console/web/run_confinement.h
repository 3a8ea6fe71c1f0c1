#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "console_link/system_error.h"

// Keeping a run's program apart from the rest of the machine with Landlock:
// it may read and run the system's read-only folders, the lesson folder and
// the program's own, and change nothing but its run folder. Another run's
// folder, the server's files and the users' homes are out of its reach, and
// it cannot signal or trace another run's processes.
namespace console::web {

struct RunConfinement {
  int version = 0;  // the kernel's Landlock version; 0: runs are not kept apart
  std::vector<std::filesystem::path> readable;  // folders and files, read and run only
};

// The version of Landlock this kernel offers, 0 where it has none, it is
// turned off, or a system call filter refuses it.
int LandlockVersion();

// What the runs of `program` (its file's path, or a name looked up in PATH)
// over the lesson folder `lessons` may read, on a kernel of `version`.
RunConfinement ConfinementFor(int version, const std::filesystem::path& lessons,
                              const std::filesystem::path& program);

// Restricts this process and all it starts, for good, to `confinement` and
// its own /proc entry, and to changing only `runFolder`. Does nothing where
// the version is 0. Called in the run's host, before it starts the program.
console_link::Result<void, console_link::Refusal> Confine(const RunConfinement& confinement,
                                                          const std::filesystem::path& runFolder);

}  // namespace console::web
