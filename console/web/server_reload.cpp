#include "console/web/server_reload.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console_link/small_file.h"

namespace console::web {
namespace {

namespace fs = std::filesystem;

// A package upgrade renames the new file over the old: the old one is gone from the disk.
constexpr std::string_view kReplaced = " (deleted)";
constexpr std::size_t kLargestCommandLine = 64 * 1024;

// Every descriptor but the standard ones ends with the exec: the pages'
// connections and the runs' channels close, as at a crash.
void CloseAllOnExec() {
  std::error_code error;
  std::vector<int> open;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    int fd = -1;
    std::string name = entry.path().filename().string();
    std::from_chars(name.data(), name.data() + name.size(), fd);
    if (fd > STDERR_FILENO) open.push_back(fd);
  }
  for (int fd : open) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

console_link::Refusal RunAgain(int listener) {
  std::error_code error;
  std::string program = fs::read_symlink("/proc/self/exe", error).string();
  if (error) return {"cannot find the server's program file: " + error.message()};
  if (program.ends_with(kReplaced)) program.resize(program.size() - kReplaced.size());
  auto line = console_link::ReadSmallFileIfThere("/proc/self/cmdline", kLargestCommandLine, {});
  if (!line || !*line || (*line)->empty()) return {"cannot read the server's command line"};
  std::vector<std::string> words;
  for (std::string_view rest = **line; !rest.empty();) {
    std::size_t end = rest.find('\0');
    words.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  CloseAllOnExec();
  ::fcntl(listener, F_SETFD, 0);
  ::setenv(kListenerVariable, std::to_string(listener).c_str(), 1);
  // A second reload waits, blocked, for the new program to take it: by default it would end it.
  sigset_t reload, before;
  ::sigemptyset(&reload);
  ::sigaddset(&reload, SIGUSR2);
  ::sigprocmask(SIG_BLOCK, &reload, &before);
  ::execv(program.c_str(), argv.data());
  console_link::Refusal refusal{"cannot run " + program + ": " + std::strerror(errno)};
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::unsetenv(kListenerVariable);
  ::fcntl(listener, F_SETFD, FD_CLOEXEC);
  return refusal;
}

void TakeReloads() {
  sigset_t reload;
  ::sigemptyset(&reload);
  ::sigaddset(&reload, SIGUSR2);
  ::sigprocmask(SIG_UNBLOCK, &reload, nullptr);
}

int InheritedListener() {
  const char* named = std::getenv(kListenerVariable);
  if (named == nullptr) return -1;
  std::string text(named);
  ::unsetenv(kListenerVariable);
  int fd = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  int listening = 0;
  socklen_t size = sizeof(listening);
  if (error != std::errc{} || end != text.data() + text.size() || fd <= STDERR_FILENO ||
      ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0)
    return -1;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

}  // namespace console::web
