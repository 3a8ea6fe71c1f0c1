/*
 * Collects an ended process in two steps, waiting first and reaping second, so its name can be
 * read in between, and words the message for a death by signal.
 */
#include "console/host/program_end.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "console_link/retry.h"

namespace console::host {
namespace {

// The kernel's name of the process, read while it waits to be reaped.
std::string NameOf(pid_t program) {
  std::string name;
  int fd = ::open(("/proc/" + std::to_string(program) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return name;
  char buffer[64];
  ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (got > 0) name.assign(buffer, static_cast<std::size_t>(got));
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace

EndedProgram Reap(pid_t program) {
  // WNOWAIT leaves the process a zombie, whose /proc entry lasts until the waitpid below; reaping
  // it here would lose the name.
  siginfo_t info{};
  console_link::RetryOnInterrupt(
      [&] { return ::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOWAIT); });
  EndedProgram ended{.name = NameOf(program)};
  console_link::RetryOnInterrupt([&] { return ::waitpid(program, &ended.waitStatus, 0); });
  return ended;
}

std::string CrashSentence(const std::string& program, int signal) {
  std::string cause = ::strsignal(signal);
  // The text lands inside a sentence, so "Segmentation fault" becomes "segmentation fault".
  if (!cause.empty()) cause.front() = static_cast<char>(std::tolower(cause.front()));
  return "The lesson program " + (program.empty() ? "" : program + " ") + "stopped unexpectedly (" +
         cause + ").";
}

}  // namespace console::host
