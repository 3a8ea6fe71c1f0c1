#include "console/web/host_folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <system_error>

#include "console_link/retry.h"

namespace console::web {
namespace {

namespace fs = std::filesystem;

// Each entry of the folder counts as at least a block, so that a flood of
// empty files meets the limit too.
constexpr std::uintmax_t kEntrySize = 4096;
// Watches are the user's, shared with the server and the other runs: a run
// with more folders than this is looked at instead.
constexpr std::size_t kMostWatches = 1024;
// Whatever can grow the folder: writes, truncation and allocation, new
// entries, entries moved in. Files unlinked while open count no more.
constexpr std::uint32_t kGrowth = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO |
                                  IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

}  // namespace

FolderWatch::FolderWatch(fs::path folder) : folder_(std::move(folder)) {
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ >= 0) Watch(folder_);
}

FolderWatch::~FolderWatch() {
  GiveUp();
}

void FolderWatch::GiveUp() {
  if (inotify_ >= 0) ::close(inotify_);
  inotify_ = -1;
  watches_.clear();
}

void FolderWatch::Watch(const fs::path& folder) {
  if (inotify_ < 0) return;
  int watch = ::inotify_add_watch(inotify_, folder.c_str(), kGrowth);
  // One removed or replaced meanwhile has nothing to count.
  if (watch < 0 && (errno == ENOENT || errno == ENOTDIR)) return;
  if (watch < 0 || (watches_.insert(watch).second && watches_.size() > kMostWatches)) GiveUp();
}

bool FolderWatch::TakeChanges() {
  bool grown = false;
  alignas(inotify_event) std::array<char, 4096> events{};
  while (inotify_ >= 0) {
    ssize_t got = console_link::RetryOnInterrupt(
        [&] { return ::read(inotify_, events.data(), events.size()); });
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_IGNORED)
        watches_.erase(event->wd);
      else
        grown = true;
    }
  }
  return grown;
}

FolderTaken FolderWatch::Measure() {
  FolderTaken taken;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder_, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    struct stat status {};
    if (::lstat(entry->path().c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) Watch(entry->path());
    auto blocks =
        std::max<std::uintmax_t>(static_cast<std::uintmax_t>(status.st_blocks) * 512, kEntrySize);
    taken.size += blocks;
    taken.reachable +=
        S_ISREG(status.st_mode)
            ? std::max<std::uintmax_t>(blocks, static_cast<std::uintmax_t>(status.st_size))
            : blocks;
  }
  // A walk cut short, by a folder removed meanwhile or one it may not read, is
  // made again soon.
  if (error) taken.reachable = std::numeric_limits<std::uintmax_t>::max();
  return taken;
}

}  // namespace console::web
