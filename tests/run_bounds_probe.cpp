// A module program for the test of runs kept in bounds. The words of the
// lesson folder's probe-args.txt say what it tries, and probe.txt gets a line for each attempt:
// what it tried, then what it got. It then says "probed" and waits for a key before it ends, so
// that its run stays open while the test looks.
//   escape                 leaves processes behind, in sessions of their own;
//                          their numbers go to pids.txt; says its cgroup
//   file, folder           writes one file, then many, past their limits
//   memory                 allocates past the limit
//   processes              starts processes past the limit
//   network PORT SOCKET    connects and listens over TCP, sends over UDP,
//                          and connects to the named Unix socket SOCKET
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "services/screen.h"
#include "services/system.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kMostMiB = 4096;  // past every limit the test sets
constexpr int kMostProcesses = 1000;

std::ofstream results;

void Say(const std::string& attempt, const std::string& outcome) {
  results << attempt << ": " << outcome << std::endl;
}

std::string Failed(int error) {
  return std::string("refused (") + std::strerror(error) + ")";
}

[[noreturn]] void Linger() {
  for (;;) ::pause();
}

void Escape() {
  // As a shell would: a sleep in a session of its own, its hang-up ignored.
  std::system("setsid nohup sleep 777 >/dev/null 2>&1 & echo $! >>pids.txt");
  // A double fork out of the program's session.
  if (::fork() == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::signal(SIGHUP, SIG_IGN);
      Linger();
    }
    std::ofstream("pids.txt", std::ios::app) << grandchild << std::endl;
    std::_Exit(0);
  }
  Say("escape", "started");
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);)
    if (line.starts_with("0::")) Say("cgroup", line.substr(3));
}

// Writes `count` files of `each` bytes, named from `name`, until a write fails.
void WriteFiles(const std::string& name, std::size_t count, std::size_t each) {
  std::vector<char> chunk(64 * 1024, 'x');
  std::size_t written = 0;
  int error = 0;
  for (std::size_t i = 0; i < count && error == 0; ++i) {
    int fd = ::open((name + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) error = errno;
    for (std::size_t done = 0; fd >= 0 && done < each; done += chunk.size()) {
      ssize_t put = ::write(fd, chunk.data(), chunk.size());
      if (put < 0) {
        error = errno;
        break;
      }
      written += static_cast<std::size_t>(put);
    }
    if (fd >= 0) ::close(fd);
  }
  Say(name, std::to_string(written / kMiB) + " MiB, then " +
                (error != 0 ? Failed(error) : std::string("allowed")));
}

void Allocate() {
  std::size_t taken = 0;
  for (; taken < kMostMiB; ++taken) {
    void* block = std::malloc(kMiB);
    if (block == nullptr) break;
    std::memset(block, 1, kMiB);
  }
  Say("memory", std::to_string(taken) + " MiB, then " +
                    (taken < kMostMiB ? Failed(ENOMEM) : std::string("allowed")));
}

void StartProcesses() {
  int started = 0;
  int error = 0;
  for (; started < kMostProcesses; ++started) {
    pid_t child = ::fork();
    if (child == 0) Linger();
    if (child < 0) {
      error = errno;
      break;
    }
  }
  Say("processes",
      std::to_string(started) + ", then " + (error != 0 ? Failed(error) : std::string("allowed")));
}

std::string Outcome(int fd, int result) {
  int error = errno;
  if (fd >= 0) ::close(fd);
  return result == 0 ? "allowed" : Failed(error);
}

void TryNetwork(int port, const std::string& socketPath) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* address = reinterpret_cast<sockaddr*>(&server);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  Say("tcp connect", Outcome(fd, fd < 0 ? -1 : ::connect(fd, address, sizeof server)));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int bound = fd < 0 ? -1 : ::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
  Say("tcp listen", Outcome(fd, bound == 0 ? ::listen(fd, 1) : -1));
  fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ssize_t sent = fd < 0 ? -1 : ::sendto(fd, "x", 1, 0, address, sizeof server);
  Say("udp send", Outcome(fd, sent == 1 ? 0 : -1));
  sockaddr_un named{};
  named.sun_family = AF_UNIX;
  std::strncpy(named.sun_path, socketPath.c_str(), sizeof named.sun_path - 1);
  fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  Say("unix connect",
      Outcome(fd, fd < 0 ? -1 : ::connect(fd, reinterpret_cast<sockaddr*>(&named), sizeof named)));
}

}  // namespace

int main() {
  services::StartProgram();
  std::ifstream arguments("probe-args.txt");
  std::string what, port, socketPath;
  arguments >> what >> port >> socketPath;
  results.open("probe.txt");
  if (what == "escape") Escape();
  if (what == "file") WriteFiles("file", 1, kMostMiB * kMiB);
  if (what == "folder") WriteFiles("folder", kMostMiB, kMiB / 2);
  if (what == "memory") Allocate();
  if (what == "processes") StartProcesses();
  if (what == "network") TryNetwork(std::atoi(port.c_str()), socketPath);
  services::PrintLine("probed");
  while (services::PollKey().empty()) {
  }
  services::EndProgram();
}
