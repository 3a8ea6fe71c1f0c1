#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/web/host_fork.h"
#include "console/web/run_confinement.h"
#include "console_link/system_error.h"

// The runs' hosts come from a small process forked when the server starts,
// before the server's heap grows with the class. A host forked from the grown
// server would copy its page tables and share its pages, so a run's start
// and its memory would grow with the number of runs open.
//
// The starter keeps one host forked ahead, a spare, which takes the next
// run's request itself: a run starts in the time of one message, and the
// starter forks the next spare meanwhile. Each host is still the server's
// child, which reaps it and reads its status: a go-between forks the spare
// and exits at once, and the server, a child subreaper, inherits it. A host's
// place in the process tree is thus the same as when the server forked it
// itself, through a reload and a crash of the server alike.
namespace console::web {

class HostStarter {
 public:
  // Makes the server a child subreaper and forks the starter. Where it cannot
  // be made, hosts are forked from the server itself.
  static HostStarter Make(std::vector<std::string> program, RunConfinement confinement);

  HostStarter(HostStarter&& other) noexcept;
  HostStarter& operator=(HostStarter&&) = delete;
  ~HostStarter();

  // Calls the fork it is given where no other thread of the server holds a
  // lock the forked process would inherit.
  using ForkAlone = std::function<void(const std::function<void()>&)>;

  // Starts the host for the program in `folder` (as `ForkHost`). Safe to call
  // from any thread; one start at a time. Only a host the server forks itself,
  // without a starter, is forked through `alone`.
  console_link::Result<ForkedHost, console_link::Refusal> Start(
      const std::filesystem::path& folder, std::optional<std::chrono::milliseconds> outlive,
      const ForkAlone& alone);

  // The server has reaped `pid`, a child of its that was no run: where that
  // was the starter, hosts are forked from the server from now on.
  void Reaped(pid_t pid);

 private:
  HostStarter(std::vector<std::string> program, RunConfinement confinement, int socket, pid_t pid);
  console_link::Result<ForkedHost, console_link::Refusal> Ask(
      const std::filesystem::path& folder, std::optional<std::chrono::milliseconds> outlive);
  void Lost(const std::string& why);

  std::vector<std::string> program_;
  RunConfinement confinement_;
  std::mutex mutex_;
  int socket_ = -1;  // the server's end of the starter's socketpair; -1 without one
  pid_t pid_ = -1;
};

}  // namespace console::web
