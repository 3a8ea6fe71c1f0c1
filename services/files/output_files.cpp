#include "services/files/output_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace services::files {
namespace {

using console_link::SystemError;

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
  struct stat existing {};
  if (::lstat(name.c_str(), &existing) == 0) {
    // A link is replaced, never followed; a device, a pipe or a folder is refused.
    if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
      return services::errors::kAccessDenied;
    // A file without any write permission is read-only for every user, the owner included.
    if (S_ISREG(existing.st_mode) && (existing.st_mode & kAnyWrite) == 0)
      return services::errors::kAccessDenied;
    if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  }
  std::string temporary = name + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0)
    return errors::ErrorNumberFor(SystemError::Last("mkostemp"), errors::FileStep::Create);
  ::fchmod(fd, mode);
  *file = {fd, name, std::move(temporary)};
  names_[static_cast<std::size_t>(fileNumber)] = name;
  return services::errors::kNoError;
}

errors::ErrorNumber OutputFiles::Write(int fileNumber, std::string_view bytes) {
  OpenFile* file = Handle(fileNumber);
  if (file == nullptr || file->fd < 0) return services::errors::kBadArgument;
  while (!bytes.empty()) {
    ssize_t wrote = ::write(file->fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0)
      return errors::ErrorNumberFor(SystemError::Last("write"), errors::FileStep::Write);
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return services::errors::kNoError;
}

errors::ErrorNumber OutputFiles::Close(int fileNumber) {
  OpenFile* file = Handle(fileNumber);
  if (file == nullptr || file->fd < 0) return services::errors::kBadArgument;
  OpenFile closing = std::move(*file);
  *file = {};
  std::optional<SystemError> error;
  if (::close(closing.fd) != 0 && errno != EINTR)
    error = SystemError::Last("close");
  else if (::rename(closing.temporary.c_str(), closing.name.c_str()) != 0)
    error = SystemError::Last("rename");
  if (!error) return services::errors::kNoError;
  ::unlink(closing.temporary.c_str());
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
    ::unlink(file.temporary.c_str());
    file = {};
  }
}

}  // namespace services::files
