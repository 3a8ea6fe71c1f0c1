/*
 * Writes numbered files straight through system calls, with no buffer of its own. Each number has
 * a descriptor slot, negative while free, that Open fills, Write needs and Close or CloseAll
 * empties; the name is kept apart from it and outlives the close.
 */
#include "services/system/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace services::system {

int* OutputFiles::Handle(int fileNumber) {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) return nullptr;
  return &handles_[fileNumber];
}

using console::link::SystemError;

ErrorNumber OutputFiles::Open(const std::string& name, int fileNumber) {
  int* handle = Handle(fileNumber);
  // A number still in use is refused, so its open descriptor is not overwritten and lost.
  if (handle == nullptr || *handle >= 0) return kBadArgument;
  // A file without any write permission is read-only for every user, the owner included.
  struct stat existing {};
  if (::stat(name.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return kAccessDenied;
  // O_TRUNC empties an existing file here, so the read-only check has to come earlier.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return ErrorNumberFor(SystemError::Last("open"), FileStep::Create);
  *handle = fd;
  names_[static_cast<std::size_t>(fileNumber)] = name;
  return kNoError;
}

ErrorNumber OutputFiles::Write(int fileNumber, std::string_view bytes) {
  int* handle = Handle(fileNumber);
  if (handle == nullptr || *handle < 0) return kBadArgument;
  // A write may take only part: if 3 of 10 bytes go out, the next round sends the other 7.
  while (!bytes.empty()) {
    ssize_t wrote = ::write(*handle, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return ErrorNumberFor(SystemError::Last("write"), FileStep::Write);
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return kNoError;
}

ErrorNumber OutputFiles::Close(int fileNumber) {
  int* handle = Handle(fileNumber);
  if (handle == nullptr || *handle < 0) return kBadArgument;
  int fd = *handle;
  *handle = -1;
  // Linux releases the descriptor even when close is interrupted, so EINTR counts as closed and is
  // not retried.
  if (::close(fd) != 0 && errno != EINTR)
    return ErrorNumberFor(SystemError::Last("close"), FileStep::Close);
  return kNoError;
}

std::string OutputFiles::NameOf(int fileNumber) const {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) return {};
  return names_[static_cast<std::size_t>(fileNumber)];
}

void OutputFiles::CloseAll() {
  for (int& fd : handles_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace services::system
