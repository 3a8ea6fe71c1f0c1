/*
 * Tells live servers from dead ones by an flock on a file in each server's folder, and publishes a
 * live server's URL beside it. Without a runtime folder, holding first clears the folders whose
 * lock can be taken, then makes and locks a new one; with one, it only locks that. The returned
 * object keeps the descriptor, and so the lock, until it is destroyed. Readers of URLs test the
 * same lock first, so a URL left by a dead server is not listed.
 */
#include "console/web/server_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "console/web/run_folder.h"
#include "console_link/small_file.h"

namespace console::web {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderPrefix = "lessons-web-";
constexpr const char* kLockFile = "lock";
constexpr const char* kUrlFile = "url";
constexpr const char* kNewUrlFile = "url.new";
// A URL with its token is one short line.
constexpr std::size_t kLargestUrlFile = 4 * 1024;
// A server folder without its lock file yet may be one that is being made this moment.
constexpr auto kMakingTime = std::chrono::minutes(1);

console_link::Refusal Reason(const std::string& what) {
  return {what + ": " + std::strerror(errno)};
}

// The lock, taken without waiting; -1 where it cannot be opened or another holds it.
int TakeLock(const fs::path& folder, int extraFlags) {
  // O_CLOEXEC keeps the descriptor out of any program run by exec, which would otherwise go on
  // holding the lock after the server has gone.
  int fd = ::open((folder / kLockFile).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | extraFlags,
                  S_IRUSR | S_IWUSR);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may change errno, and callers tell a held lock (EWOULDBLOCK) from a missing file
    // (ENOENT) by it.
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// This user's own folder, not a link to one.
bool IsOwnFolder(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid();
}

// True while a server holds the folder's lock; the lock is only looked at,
// shared, never held against a server that takes it.
bool HeldByServer(const fs::path& folder) {
  int fd = ::open((folder / kLockFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A shared lock is refused only while an exclusive one is held, so two readers looking at once
  // don't take each other for a server.
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

std::optional<std::string> UrlIn(const fs::path& folder) {
  if (!HeldByServer(folder)) return std::nullopt;
  auto text = console_link::ReadSmallFileIfThere(folder / kUrlFile, kLargestUrlFile, {});
  // A failed read, a missing file and an empty one all count as no URL; back() below needs at
  // least one character.
  if (!text || !*text || (*text)->empty()) return std::nullopt;
  std::string url = std::move(**text);
  if (url.back() == '\n') url.pop_back();
  return url;
}

bool BeingMade(const fs::path& folder) {
  std::error_code error;
  auto changed = fs::last_write_time(folder, error);
  return !error && fs::file_time_type::clock::now() - changed < kMakingTime;
}

using LeftBehind = std::function<void(const fs::path&)>;

void RemoveRunFolders(const fs::path& folder, const LeftBehind& leftBehind) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!entry.path().filename().string().starts_with(kRunPrefix)) continue;
    // Shown before removal, while its files can still be read; an entry that is a link or another
    // user's is removed without being shown.
    if (leftBehind && IsOwnFolder(entry.path())) leftBehind(entry.path());
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

// The server folders of this user's servers that have died, with all in them.
void RemoveDeadServersFolders(const fs::path& temp, const LeftBehind& leftBehind) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
    const fs::path& folder = entry.path();
    if (!folder.filename().string().starts_with(kFolderPrefix) || !IsOwnFolder(folder)) continue;
    int lock = TakeLock(folder, 0);
    // A held lock gives EWOULDBLOCK and the folder is skipped. With no lock file, a folder changed
    // 20 seconds ago is kept and one changed two minutes ago is removed.
    if (lock < 0 && (errno != ENOENT || BeingMade(folder))) continue;
    RemoveRunFolders(folder, leftBehind);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (lock >= 0) ::close(lock);
  }
}

}  // namespace

console_link::Result<ServerFolder, console_link::Refusal> ServerFolder::Hold(
    const std::optional<fs::path>& runtime, const fs::path& temp, const LeftBehind& leftBehind) {
  if (runtime) {
    int lock = TakeLock(*runtime, O_CREAT);
    if (lock < 0)
      return errno == EWOULDBLOCK
                 ? console_link::Refusal{"another server uses " + runtime->string()}
                 : Reason("cannot lock " + (*runtime / kLockFile).string());
    return ServerFolder(*runtime, lock, false);
  }
  RemoveDeadServersFolders(temp, leftBehind);
  // mkdtemp writes the chosen name over the X's in place, so from here on pattern is the new
  // folder's path.
  std::string pattern = (temp / (std::string(kFolderPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return Reason("cannot make the server's folder in " + temp.string());
  int lock = TakeLock(pattern, O_CREAT | O_EXCL);
  if (lock < 0) {
    console_link::Refusal refusal = Reason("cannot lock " + pattern);
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return refusal;
  }
  return ServerFolder(pattern, lock, true);
}

ServerFolder::ServerFolder(ServerFolder&& other) noexcept
    : path_(std::move(other.path_)), lock_(other.lock_), made_(other.made_) {
  // With -1 here the moved-from object's destructor returns at once, leaving the folder and the
  // lock to the new owner.
  other.lock_ = -1;
  other.made_ = false;
}

ServerFolder::~ServerFolder() {
  if (lock_ < 0) return;
  std::error_code ignored;
  // The lock is closed last, so the folder doesn't look like a dead server's while it is being
  // cleared.
  if (made_)
    fs::remove_all(path_, ignored);
  else
    fs::remove(path_ / kUrlFile, ignored);
  ::close(lock_);
}

console_link::Result<void> WriteServedUrl(const fs::path& folder, std::string_view url) {
  // Written under a second name and renamed into place, so a reader finds the former URL, the new
  // one or none, but no half-written line.
  const fs::path written = folder / kNewUrlFile;
  ::unlink(written.c_str());
  int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  S_IRUSR | S_IWUSR);
  if (fd < 0) return console_link::SystemError::Last("open");
  const std::string line = std::string(url) + "\n";
  console_link::Result<void> done;
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    done = console_link::SystemError::Last("write");
  // Closed whether or not the write succeeded; the first error is the one kept.
  if (::close(fd) != 0 && done) done = console_link::SystemError::Last("close");
  if (done && ::rename(written.c_str(), (folder / kUrlFile).c_str()) != 0)
    done = console_link::SystemError::Last("rename");
  if (!done) ::unlink(written.c_str());
  return done;
}

std::vector<std::string> LiveServersUrls(const fs::path& service, const fs::path& temp) {
  std::vector<std::string> urls;
  // The service's folder isn't tested for ownership, as the service may run as another user; if
  // its lock file can't be opened, it yields no URL.
  if (auto url = UrlIn(service)) urls.push_back(std::move(*url));
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
    const fs::path& folder = entry.path();
    if (!folder.filename().string().starts_with(kFolderPrefix) || !IsOwnFolder(folder)) continue;
    if (auto url = UrlIn(folder)) urls.push_back(std::move(*url));
  }
  return urls;
}

}  // namespace console::web
