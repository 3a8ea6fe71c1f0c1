#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// The unprivileged user that tests of other users' rights act as.
inline constexpr uid_t kNobody = 65534;

// Runs `work` in a child process once `prepare` has succeeded there, and
// returns the text it gave back; empty where `prepare` failed or the child
// could not report.
inline std::string InChild(const std::function<bool()>& prepare,
                           const std::function<std::string()>& work) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    if (!prepare()) ::_exit(1);
    const std::string text = work();
    ::_exit(::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                              : 1);
  }
  ::close(report[1]);
  std::string text;
  char chunk[256];
  for (ssize_t got; (got = ::read(report[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

// Runs `work` in a child process as the unprivileged user, so the kernel
// checks that user's rights, and returns the text it gave back; empty where
// the child could not become that user or report.
inline std::string AsNobody(const std::function<std::string()>& work) {
  return InChild(
      [] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
      },
      work);
}
