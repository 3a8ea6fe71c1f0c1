#include "console/web/host_containment.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "console/web/host_folder_watch.h"
#include "console_link/retry.h"

namespace console::web {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1ULL << 20;
// While a program writes, the folder's size is looked at no more often than this.
constexpr auto kFolderCheck = 100ms;
// Far more descriptors than a lesson program opens, and few enough that files
// kept open without a name, such as memfds, stay bounded by the file limit.
constexpr rlim_t kDescriptors = 256;
constexpr auto kEndingTime = 5s;

bool Write(const fs::path& file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// The host's children, each of its threads' own.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  std::error_code error;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child = 0; list >> child;) children.push_back(child);
  }
  return children;
}

// Every child, and the group each leads, with what it started in it.
void KillChildren() {
  for (pid_t child : Children()) {
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
  }
}

void KillGroup(const fs::path& group) {
  if (Write(group / "cgroup.kill", "1")) return;
  std::ifstream members(group / "cgroup.procs");
  for (pid_t member = 0; members >> member;) ::kill(member, SIGKILL);
}

bool GroupEmpty(const fs::path& group) {
  std::ifstream events(group / "cgroup.events");
  for (std::string key, value; events >> key >> value;)
    if (key == "populated") return value == "0";
  return true;
}

// The processes of this user, each thread one, as RLIMIT_NPROC counts them.
rlim_t ProcessesOfUser() {
  rlim_t count = 0;
  const uid_t user = ::getuid();
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    struct stat status {};
    if (::stat(entry.path().c_str(), &status) != 0 || status.st_uid != user) continue;
    std::error_code taskError;
    for (auto task = fs::directory_iterator(entry.path() / "task", taskError);
         !taskError && task != fs::directory_iterator(); task.increment(taskError))
      ++count;
  }
  return count;
}

void Limit(int resource, rlim_t value) {
  rlimit limit{.rlim_cur = value, .rlim_max = value};
  ::setrlimit(resource, &limit);
}

// The host's one containment whose folder a thread watches. A fork while
// that thread reads the folder could leave the new process a lock the thread
// held, such as the allocator's: the fork waits for the read to end.
RunContainment* watched = nullptr;

void HoldWatchForFork() {
  if (watched != nullptr) watched->HoldWatch();
}

void LetWatchGo() {
  if (watched != nullptr) watched->ReleaseWatch();
}

}  // namespace

RunContainment::RunContainment(const RunConfinement& confinement, fs::path folder)
    : limits_(confinement.limits), folder_(std::move(folder)) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (!confinement.groups.empty()) {
    fs::path group = confinement.groups / ("run-" + std::to_string(::getpid()));
    std::error_code error;
    // One left by a host of the same number that died: its processes go.
    if (!fs::create_directory(group, error) && !error) KillGroup(group);
    if (!error) {
      group_ = group;
      groupLimitsProcesses_ = confinement.groupsLimitProcesses && limits_.processes > 0 &&
                              Write(group / "pids.max", std::to_string(limits_.processes));
      groupLimitsMemory_ = confinement.groupsLimitMemory && limits_.memoryMiB > 0 &&
                           Write(group / "memory.max", std::to_string(limits_.memoryMiB * kMiB));
      if (groupLimitsMemory_) {
        Write(group / "memory.swap.max", "0");
        Write(group / "memory.oom.group", "1");
      }
    }
  }
  if (limits_.folderMiB > 0) {
    watched = this;
    static const bool guarded = ::pthread_atfork(HoldWatchForFork, LetWatchGo, LetWatchGo) == 0;
    if (!guarded) std::fprintf(stderr, "console: the run's folder is not watched during a fork\n");
    stopped_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread's own start takes the allocator's locks too: it is under way before a fork.
    std::unique_lock lock(mutex_);
    watch_ = std::jthread([this](std::stop_token stop) { WatchFolder(std::move(stop)); });
    woken_.wait(lock, [this] { return watching_; });
  }
}

RunContainment::~RunContainment() {
  EndAll();
  if (stopped_ >= 0) ::close(stopped_);
}

bool RunContainment::TakeProgram() const {
  if (!group_.empty() && !Write(group_ / "cgroup.procs", "0")) return false;
  // A write past the file limit fails with its error, rather than ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  if (limits_.fileMiB > 0) Limit(RLIMIT_FSIZE, limits_.fileMiB * kMiB);
  Limit(RLIMIT_NOFILE, kDescriptors);
  if (limits_.memoryMiB > 0 && !groupLimitsMemory_ && kAddressSpaceLimited)
    Limit(RLIMIT_AS, limits_.memoryMiB * kMiB);
  // Counted over all the user's processes: the runs' share of it is rough.
  if (limits_.processes > 0 && !groupLimitsProcesses_ && ::getuid() != 0)
    Limit(RLIMIT_NPROC, ProcessesOfUser() + static_cast<rlim_t>(limits_.processes));
  return true;
}

// The folder's size is looked at once a change is told of, at once after a
// quiet while and then at most every kFolderCheck while a program writes; an
// idle run wakes nothing. Where the kernel tells nothing, or a file with holes
// could fill past the limit unseen, it is looked at every kFolderCheck.
void RunContainment::WatchFolder(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  const std::uintmax_t most = limits_.folderMiB * kMiB;
  std::unique_lock lock(mutex_);
  watching_ = true;
  woken_.notify_all();
  FolderWatch watch(folder_);
  if (watch.Descriptor() < 0)
    std::fprintf(stderr,
                 "console: the run's folder is looked at every %lld ms: no watch of it (%s)\n",
                 static_cast<long long>(kFolderCheck / 1ms), std::strerror(errno));
  std::stop_callback wake(stop, [this] { ::eventfd_write(stopped_, 1); });
  std::optional<Clock::time_point> due = Clock::now();
  Clock::time_point measured{};
  while (!stop.stop_requested()) {
    auto now = Clock::now();
    if (due && now >= *due) {
      watch.TakeChanges();
      FolderTaken taken = watch.Measure();
      if (taken.size > most) {
        std::fprintf(stderr, "console: the run's folder is over its limit of %llu MiB\n",
                     static_cast<unsigned long long>(limits_.folderMiB));
        if (!group_.empty()) KillGroup(group_);
        KillChildren();
        return;
      }
      measured = Clock::now();
      due.reset();
      if (watch.Descriptor() < 0 || taken.reachable > most) due = measured + kFolderCheck;
      continue;
    }
    // A change while a look is due waits for it, so that a writer wakes this at most once a look.
    std::array<pollfd, 2> fds = {pollfd{stopped_, POLLIN, 0},
                                 pollfd{due ? -1 : watch.Descriptor(), POLLIN, 0}};
    int timeout = -1;
    if (due)
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*due - now).count());
    if (stopped_ < 0)
      timeout = timeout < 0 ? kFolderCheck / 1ms : std::min<int>(timeout, kFolderCheck / 1ms);
    lock.unlock();
    console_link::RetryOnInterrupt([&] { return ::poll(fds.data(), fds.size(), timeout); });
    lock.lock();
    if ((fds[1].revents & POLLIN) && watch.TakeChanges())
      due = std::max(Clock::now(), measured + kFolderCheck);
  }
}

void RunContainment::EndAll() {
  watch_.request_stop();
  if (watch_.joinable()) watch_.join();
  if (watched == this) watched = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kEndingTime;
  if (!group_.empty()) {
    KillGroup(group_);
    while (!GroupEmpty(group_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    std::error_code ignored;
    fs::remove(group_, ignored);
    group_.clear();
  }
  // What left its parent came to the host, which ends it and reaps it, and
  // then what that one started, until the host has no child left.
  while (std::chrono::steady_clock::now() < deadline) {
    KillChildren();
    pid_t reaped = 0;
    do {
      reaped = console_link::RetryOnInterrupt([] { return ::waitpid(-1, nullptr, WNOHANG); });
    } while (reaped > 0);
    if (reaped < 0 && errno == ECHILD) break;
    std::this_thread::sleep_for(1ms);
  }
}

}  // namespace console::web
