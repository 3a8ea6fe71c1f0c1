#include "console_link/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console_link/retry.h"

namespace console_link {
namespace {

constexpr std::size_t kKiB = 1024;

// What an entry that is no regular file is, in the user's words.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a pipe (FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

// The text, or the errno of a failed open, or why it is refused.
struct Read {
  std::optional<std::string> text;
  int openError = 0;
  std::string why;
};

Read ReadOpened(int fd, std::size_t largest) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {{}, 0, std::strerror(errno)};
  if (!S_ISREG(status.st_mode)) return {{}, 0, KindOf(status.st_mode)};
  // One byte more than allowed shows a file that is too large, even one still
  // growing. The text starts at the size the file gives and doubles as it is
  // read, so that a small file does not fill memory up to the limit.
  const std::size_t most = largest + 1;
  std::string text(std::min(static_cast<std::size_t>(status.st_size) + 1, most), '\0');
  std::size_t done = 0;
  while (done < most) {
    if (done == text.size()) text.resize(std::min(text.size() * 2, most));
    const ssize_t got =
        RetryOnInterrupt([&] { return ::read(fd, text.data() + done, text.size() - done); });
    if (got < 0) return {{}, 0, std::strerror(errno)};
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (done > largest) return {{}, 0, "it is larger than " + SizeText(largest)};
  text.resize(done);
  return {std::move(text), 0, {}};
}

Read ReadPath(const std::filesystem::path& path, std::size_t largest) {
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) {
    const int error = errno;
    struct stat status {};
    // A socket cannot be opened at all: say what it is rather than "No such device".
    if (error == ENXIO && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
      return {{}, 0, KindOf(status.st_mode)};
    return {{}, error, std::strerror(error)};
  }
  Read read = ReadOpened(fd, largest);
  ::close(fd);
  return read;
}

Refusal Cannot(const std::filesystem::path& path, std::string_view what, const std::string& why) {
  std::string named = what.empty() ? path.string() : std::string(what) + " " + path.string();
  return {"cannot read " + named + ": " + why};
}

}  // namespace

Result<std::string, Refusal> ReadSmallFile(const std::filesystem::path& path, std::size_t largest,
                                           std::string_view what) {
  Read read = ReadPath(path, largest);
  if (!read.text) return Cannot(path, what, read.why);
  return std::move(*read.text);
}

Result<std::optional<std::string>, Refusal> ReadSmallFileIfThere(const std::filesystem::path& path,
                                                                 std::size_t largest,
                                                                 std::string_view what) {
  Read read = ReadPath(path, largest);
  if (read.openError == ENOENT || read.openError == ENOTDIR) return std::optional<std::string>();
  if (!read.text) return Cannot(path, what, read.why);
  return std::move(read.text);
}

std::string SizeText(std::size_t bytes) {
  if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0)
    return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace console_link
