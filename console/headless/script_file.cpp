#include "console/headless/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace console::headless {

console_link::Result<std::string, ScriptFileError> ReadScriptFile(const std::string& path) {
  auto cannot = [&](const std::string& why) {
    return ScriptFileError{"cannot read the script " + path + ": " + why};
  };
  // Without waiting, so that a pipe of that name with no writer cannot hold the run.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return cannot(std::strerror(errno));
  struct stat status {};
  std::string text;
  std::optional<ScriptFileError> error;
  if (::fstat(fd, &status) != 0) {
    error = cannot(std::strerror(errno));
  } else if (!S_ISREG(status.st_mode)) {
    error = cannot("it is not a regular file");
  } else {
    // One byte more than allowed shows a file that is too large, even one still growing.
    text.resize(kLargestScript + 1);
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = cannot(std::strerror(errno));
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    if (!error && done > kLargestScript) error = cannot("it is larger than 1 MiB");
  }
  ::close(fd);
  if (error) return *error;
  return text;
}

}  // namespace console::headless
