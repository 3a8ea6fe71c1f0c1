/*
 * Decides whether a file can be loaded as a program and, if not, which error number says why.
 * CheckModule starts from a name: it tests the current directory, the file's type and its execute
 * permission, then hands the open descriptor to CheckModuleContents. That reads the first bytes
 * and takes either the script path, which tests the interpreter, or the ELF path, which tests the
 * headers, the segments and the loader. Contents are read with pread at explicit offsets, so the
 * descriptor's file position does not move.
 */
#include "services/files/module_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "console_link/retry.h"
#include "services/errors/error_numbers.h"

namespace services::files {
namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#else
#error "unknown machine"
#endif

// Owns one descriptor, so that each early return in CheckModule closes it. Copying is off because
// two owners would close the same number twice.
class File {
 public:
  explicit File(int fd) : fd_(fd) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

using console_link::Result;
using console_link::SystemError;
using Bytes = std::vector<unsigned char>;

// Up to `length` bytes at `offset`: fewer where the file ends sooner.
Result<Bytes> ReadAt(int fd, off_t offset, std::size_t length) {
  Bytes out(length);
  std::size_t done = 0;
  // One pread may return less than was asked, so the loop runs until the buffer is full or a read
  // gives 0 at the end of the file.
  while (done < length) {
    ssize_t got = console_link::RetryOnInterrupt([&] {
      return ::pread(fd, out.data() + done, length - done, offset + static_cast<off_t>(done));
    });
    if (got < 0) return SystemError::Last("pread");
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
  return out;
}

bool Runnable(const std::string& path) {
  return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// `head` must hold at least the two bytes "#!", or size() - 2 would wrap. From "#! /bin/sh -e" the
// blank is skipped and "/bin/sh" is tested.
errors::ErrorNumber CheckScript(const Bytes& head) {
  std::string_view line(reinterpret_cast<const char*>(head.data()) + 2, head.size() - 2);
  line = line.substr(0, line.find('\n'));
  auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return services::errors::kLoaderMissing;
  line = line.substr(start);
  std::string interpreter(line.substr(0, line.find_first_of(" \t")));
  return Runnable(interpreter) ? services::errors::kNoError : services::errors::kLoaderMissing;
}

// Whether `length` bytes at `offset` lie inside a file of `size` bytes, without overflow.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Adding offset and length could wrap. With size 100 and offset 90, a length of 10 passes and 11
  // fails.
  return offset <= size && length <= size - offset;
}

errors::ErrorNumber CheckElf(int fd, off_t fileSize) {
  auto size = static_cast<std::uint64_t>(fileSize);
  auto read = ReadAt(fd, 0, sizeof(Elf64_Ehdr));
  if (!read) return errors::ErrorNumberFor(read.error(), errors::FileStep::Load);
  const Bytes& bytes = *read;
  // The identification bytes are judged before the full header is required, because a 32-bit
  // header is shorter: a tiny 32-bit file is reported as for another machine, not as cut short.
  if (bytes.size() < EI_NIDENT) return services::errors::kBadArgument;
  if (bytes[EI_CLASS] != ELFCLASS64 || bytes[EI_DATA] != ELFDATA2LSB)
    return services::errors::kOtherMachine;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return services::errors::kBadArgument;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.e_machine != kMachine) return services::errors::kOtherMachine;
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
    return services::errors::kNotAnExecutable;
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
    return services::errors::kNotAnExecutable;
  std::size_t tableSize = std::size_t{header.e_phnum} * sizeof(Elf64_Phdr);
  if (!Inside(header.e_phoff, tableSize, size)) return services::errors::kBadArgument;
  auto table = ReadAt(fd, static_cast<off_t>(header.e_phoff), tableSize);
  if (!table) return errors::ErrorNumberFor(table.error(), errors::FileStep::Load);
  // The file may have shrunk since its size was taken.
  if (table->size() < tableSize) return services::errors::kBadArgument;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, table->data() + i * sizeof segment, sizeof segment);
    // Comes before the type test, so a partly copied file is caught whichever segment lacks its
    // data.
    if (!Inside(segment.p_offset, segment.p_filesz, size)) return services::errors::kBadArgument;
    if (segment.p_type != PT_INTERP) continue;
    // The system loads no program whose loader path is longer than a path can be.
    if (segment.p_filesz < 2 || segment.p_filesz > PATH_MAX)
      return services::errors::kLoaderMissing;
    auto path = ReadAt(fd, static_cast<off_t>(segment.p_offset), segment.p_filesz);
    if (!path) return errors::ErrorNumberFor(path.error(), errors::FileStep::Load);
    std::string loader(path->begin(), path->end());
    // Drops the NUL that ends the stored path and anything after it.
    loader = loader.c_str();
    if (!Runnable(loader)) return services::errors::kLoaderMissing;
  }
  return services::errors::kNoError;
}

}  // namespace

errors::ErrorNumber CheckModule(const std::string& name) {
  struct stat directory {};
  // A deleted directory can still be the current one; stat then succeeds but reports a link count
  // of 0.
  if (::stat(".", &directory) != 0 || directory.st_nlink == 0)
    return services::errors::kPathNotFound;
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the type test below then
  // refuses the pipe.
  File file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.fd() < 0)
    return errors::ErrorNumberFor(SystemError::Last("open"), errors::FileStep::Load);
  struct stat status {};
  if (::fstat(file.fd(), &status) != 0)
    return errors::ErrorNumberFor(SystemError::Last("fstat"), errors::FileStep::Load);
  if (!S_ISREG(status.st_mode) || ::access(name.c_str(), X_OK) != 0)
    return services::errors::kAccessDenied;
  return CheckModuleContents(file.fd());
}

errors::ErrorNumber CheckModuleContents(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0)
    return errors::ErrorNumberFor(SystemError::Last("fstat"), errors::FileStep::Load);
  auto read = ReadAt(fd, 0, 256);
  if (!read) return errors::ErrorNumberFor(read.error(), errors::FileStep::Load);
  const Bytes& head = *read;
  if (head.size() >= 2 && head[0] == '#' && head[1] == '!') return CheckScript(head);
  if (head.size() >= 4 && std::memcmp(head.data(), ELFMAG, SELFMAG) == 0)
    return CheckElf(fd, status.st_size);
  // An empty file ends here too.
  return services::errors::kUnknownFormat;
}

}  // namespace services::files
