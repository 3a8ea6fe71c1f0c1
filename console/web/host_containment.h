#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>

#include "console/web/run_confinement.h"

// Everything a run starts, kept in bounds and ended with the run. The host
// takes in every process the run leaves without a parent, even one in a
// session of its own, and ends them all when the run ends; where the server
// has cgroups to give, the run has one of its own as well, which ends them
// all at once and limits their processes and memory. The program gets
// rlimits on its files and, without the cgroup's, on its processes and
// address space; the host ends the run whose folder grows past its limit.
namespace console::web {

class RunContainment {
 public:
  // In the host, before the program starts.
  RunContainment(const RunConfinement& confinement, std::filesystem::path folder);
  // Ends what is left, as EndAll does.
  ~RunContainment();
  RunContainment(const RunContainment&) = delete;
  RunContainment& operator=(const RunContainment&) = delete;

  // In the program's process, before it runs: into the run's cgroup, under
  // the run's limits. False where it cannot be kept in bounds.
  bool TakeProgram() const;

  // In the host, once the program has ended: every process the run started
  // is ended and reaped, and the run's cgroup removed.
  void EndAll();

  // Around a fork: the folder's watch holds no lock while the process is copied.
  void HoldWatch() { mutex_.lock(); }
  void ReleaseWatch() { mutex_.unlock(); }

 private:
  void WatchFolder(std::stop_token stop);

  RunLimits limits_;
  std::filesystem::path folder_;
  std::filesystem::path group_;  // the run's cgroup; empty for none
  bool groupLimitsProcesses_ = false;
  bool groupLimitsMemory_ = false;
  std::mutex mutex_;
  std::condition_variable_any woken_;
  bool watching_ = false;  // the folder's watch has started
  int stopped_ = -1;       // an eventfd that wakes the watch to stop
  std::jthread watch_;
};

}  // namespace console::web
