#include "services/files/output_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "console_link/retry.h"

namespace services::files {
namespace {

using console_link::SystemError;

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr std::size_t kCopyChunk = 4096;

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The folder refuses a new entry, or the replacing of this one, to this user.
bool FolderRefuses(int error) {
  return error == EACCES || error == EPERM;
}

// Empties the existing file and holds it locked until it is closed, so two
// runs writing in place one after the other never mix their bytes.
std::optional<SystemError> StartInPlace(int fd) {
  if (console_link::RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX); }) != 0)
    return SystemError::Last("flock");
  if (::ftruncate(fd, 0) != 0) return SystemError::Last("ftruncate");
  return std::nullopt;
}

std::optional<SystemError> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote =
        console_link::RetryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (wrote < 0) return SystemError::Last("write");
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return std::nullopt;
}

// Copies the finished new contents into the existing file, for a file that
// may be written but not replaced.
std::optional<SystemError> CopyInPlace(int from, int to) {
  if (auto error = StartInPlace(to)) return error;
  std::vector<char> chunk(kCopyChunk);
  for (off_t at = 0;;) {
    ssize_t got = console_link::RetryOnInterrupt(
        [&] { return ::pread(from, chunk.data(), chunk.size(), at); });
    if (got < 0) return SystemError::Last("pread");
    if (got == 0) return std::nullopt;
    if (auto error = WriteAll(to, {chunk.data(), static_cast<std::size_t>(got)})) return error;
    at += got;
  }
}

}  // namespace

OutputFiles::OpenFile* OutputFiles::Handle(int fileNumber) {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) return nullptr;
  return &files_[fileNumber];
}

errors::ErrorNumber OutputFiles::Open(const std::string& name, int fileNumber) {
  OpenFile* file = Handle(fileNumber);
  if (file == nullptr || file->fd >= 0) return services::errors::kBadArgument;
  mode_t mode = NewFileMode();
  int existingFd = -1;
  bool keep = false;
  struct stat existing {};
  if (::lstat(name.c_str(), &existing) == 0) {
    // A link is replaced, never followed; a device, a pipe or a folder is refused.
    if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
      return services::errors::kAccessDenied;
    if (S_ISREG(existing.st_mode)) {
      // A file without any write permission is read-only for every user, the owner included.
      if ((existing.st_mode & kAnyWrite) == 0) return services::errors::kAccessDenied;
      // Opening it asks with this user's own rights whether it may be written.
      existingFd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (existingFd < 0)
        return errors::ErrorNumberFor(SystemError::Last("open"), errors::FileStep::Create);
      mode = existing.st_mode & 07777;
      // Replacing the file would make another user's record this user's, and
      // leave a hard link's other names with the old record.
      keep = existing.st_uid != ::geteuid() || existing.st_nlink > 1;
    }
  }
  std::string temporary = name + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    SystemError error = SystemError::Last("mkostemp");
    if (existingFd < 0 || !FolderRefuses(error.number)) {
      if (existingFd >= 0) ::close(existingFd);
      return errors::ErrorNumberFor(error, errors::FileStep::Create);
    }
    if (auto failed = StartInPlace(existingFd)) {
      ::close(existingFd);
      return errors::ErrorNumberFor(*failed, errors::FileStep::Create);
    }
    *file = {existingFd, -1, name, {}};
  } else {
    ::fchmod(fd, mode);
    *file = {fd, existingFd, name, std::move(temporary), keep};
  }
  names_[static_cast<std::size_t>(fileNumber)] = name;
  return services::errors::kNoError;
}

errors::ErrorNumber OutputFiles::Write(int fileNumber, std::string_view bytes) {
  OpenFile* file = Handle(fileNumber);
  if (file == nullptr || file->fd < 0) return services::errors::kBadArgument;
  if (auto error = WriteAll(file->fd, bytes))
    return errors::ErrorNumberFor(*error, errors::FileStep::Write);
  return services::errors::kNoError;
}

errors::ErrorNumber OutputFiles::Close(int fileNumber) {
  OpenFile* file = Handle(fileNumber);
  if (file == nullptr || file->fd < 0) return services::errors::kBadArgument;
  OpenFile closing = std::move(*file);
  *file = {};
  std::optional<SystemError> error;
  if (!closing.temporary.empty() &&
      (closing.keep || ::rename(closing.temporary.c_str(), closing.name.c_str()) != 0)) {
    if (!closing.keep) error = SystemError::Last("rename");
    // A sticky folder keeps another user's file from being replaced, though it may be written.
    if (closing.keep || (closing.existingFd >= 0 && FolderRefuses(error->number)))
      error = CopyInPlace(closing.fd, closing.existingFd);
    ::unlink(closing.temporary.c_str());
  }
  if (closing.existingFd >= 0 && ::close(closing.existingFd) != 0 && errno != EINTR && !error)
    error = SystemError::Last("close");
  if (::close(closing.fd) != 0 && errno != EINTR && !error) error = SystemError::Last("close");
  if (!error) return services::errors::kNoError;
  return errors::ErrorNumberFor(*error, errors::FileStep::Close);
}

std::string OutputFiles::NameOf(int fileNumber) const {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) return {};
  return names_[static_cast<std::size_t>(fileNumber)];
}

void OutputFiles::CloseAll() {
  for (int number = 1; number <= kMaxFileNumber; ++number)
    if (files_[number].fd >= 0) (void)Close(number);
}

void OutputFiles::DiscardAll() {
  for (OpenFile& file : files_) {
    if (file.fd < 0) continue;
    ::close(file.fd);
    if (file.existingFd >= 0) ::close(file.existingFd);
    if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
    file = {};
  }
}

}  // namespace services::files
