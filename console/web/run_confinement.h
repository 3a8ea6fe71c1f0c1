#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console_link/system_error.h"

// Keeping a run's program apart from the rest of the machine with Landlock:
// it may read and run the system's read-only folders, the lesson folder and
// the program's own, and change nothing but its run folder. Another run's
// folder, the server's files and the users' homes are out of its reach, and
// it cannot signal or trace another run's processes. Nor, unless the lesson
// folder needs it, can it reach the network or any socket: Landlock refuses
// TCP, and a system call filter refuses every new socket.
namespace console::web {

// What one run and everything it starts may take; 0 for no limit.
struct RunLimits {
  int processes = 64;
  std::uint64_t memoryMiB = 1024;  // the cgroup's memory, else the address space
  std::uint64_t fileMiB = 64;      // each file it writes
  std::uint64_t folderMiB = 256;   // its run folder in all
};

// Whether a program's memory can be limited by its address space: a
// sanitizer reserves terabytes of it for its shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceLimited = false;
#else
inline constexpr bool kAddressSpaceLimited = true;
#endif

// The network a lesson folder's programs may reach.
enum class RunNetwork { None, Internet };

struct RunConfinement {
  int version = 0;  // the kernel's Landlock version; 0: runs are not kept apart
  std::vector<std::filesystem::path> readable;  // folders and files, read and run only
  RunNetwork network = RunNetwork::None;
  bool socketFilter = false;  // whether the kernel filters system calls
  RunLimits limits;
  // The cgroup the runs' own are made in, with the controllers it gives
  // them; empty where the server has no cgroup to divide.
  std::filesystem::path groups;
  bool groupsLimitProcesses = false;
  bool groupsLimitMemory = false;
};

// The version of Landlock this kernel offers, 0 where it has none, it is
// turned off, or a system call filter refuses it.
int LandlockVersion();

// Whether this kernel filters system calls for a process that asks it to.
bool SocketFilterAvailable();

// What keeps the runs apart and in bounds here, for the log at start.
std::string ConfinementSummary(const RunConfinement& confinement);

// What the runs of `program` (its file's path, or a name looked up in PATH)
// over the lesson folder `lessons` may read, on a kernel of `version`.
RunConfinement ConfinementFor(int version, const std::filesystem::path& lessons,
                              const std::filesystem::path& program);

// Restricts this process and all it starts, for good, to `confinement` and
// its own /proc entry, and to changing only `runFolder`; with no network, no
// new socket of any kind. The files are left as they are where the version
// is 0. Called in the run's host, before it starts the program.
console_link::Result<void, console_link::Refusal> Confine(const RunConfinement& confinement,
                                                          const std::filesystem::path& runFolder);

}  // namespace console::web
