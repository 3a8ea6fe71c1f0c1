#include "console/web/host_fork.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/host/clock.h"
#include "console/host/director.h"
#include "console/host/exit_status.h"
#include "console/host/host.h"
#include "console/web/host_backend.h"
#include "console/web/host_containment.h"
#include "console/web/host_socket.h"
#include "console/web/run_folder.h"

namespace console::web {
namespace {

constexpr int kChannelInRun = 3;

// In the program, before it starts: its standard output and error go into
// `pipe`, for the host to log.
void WriteInto(int pipe) {
  if (::dup2(pipe, STDOUT_FILENO) < 0 || ::dup2(pipe, STDERR_FILENO) < 0)
    std::_Exit(console::host::StatusCode(console::host::ExitStatus::Failed));
}

}  // namespace

// In the new process: nothing of the server's stays open or set but the
// standard output and error, which the server's log shares; the program gets
// a pipe in their place, which the host passes on to the log as data.
void BeTheRun(int channel, const std::filesystem::path& folder,
              const std::vector<std::string>& program, const RunConfinement& confinement,
              std::optional<std::chrono::milliseconds> outlive) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &plain, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Its own session: the server's terminal sends it no signals, and the server ends it.
  ::setsid();
  // The programs the host starts get none of it.
  if (::dup2(channel, kChannelInRun) < 0 || ::fcntl(kChannelInRun, F_SETFD, FD_CLOEXEC) != 0)
    std::_Exit(1);
  ::syscall(SYS_close_range, kChannelInRun + 1, ~0U, 0);
  int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
  if (::chdir(folder.c_str()) != 0) std::_Exit(1);
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0 || ::fcntl(output[0], F_SETFL, O_NONBLOCK) != 0)
    std::_Exit(1);
  int status = 1;
  bool abandoned = false;
  {
    std::optional<Outliving> outliving;
    if (outlive) {
      if (auto socket = HostSocket::Listen(folder))
        outliving.emplace(Outliving{std::move(*socket), *outlive});
      else
        std::fprintf(stderr, "console: the run cannot outlive its server: %s\n",
                     socket.error().Text().c_str());
    }
    RunContainment containment(confinement, folder);
    auto backend = MakeWebBackend(kChannelInRun, output[0], outliving ? &*outliving : nullptr);
    console::host::RealClock clock;
    console::host::RealtimeDirector director;
    // The host stays free to talk to the server; only the program is kept apart.
    auto keepApart = [&confinement, &folder, &containment, &output] {
      auto confined = containment.TakeProgram()
                          ? Confine(confinement, folder)
                          : console_link::Refusal{"cannot move it into its cgroup"};
      if (confined) return WriteInto(output[1]);
      std::fprintf(stderr, "console: cannot keep the run apart: %s\n",
                   confined.error().Text().c_str());
      std::_Exit(console::host::StatusCode(console::host::ExitStatus::Failed));
    };
    console::host::Host host(*backend, clock, director, {.beforeProgram = keepApart});
    std::vector<char*> argv;
    for (const std::string& argument : program) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    status = host.RunProgram(argv.data());
    containment.EndAll();
    abandoned = outliving && outliving->abandoned;
  }
  // No server is left to remove the folder of a run it never took back.
  if (abandoned) RemoveRunFolder(folder);
  std::fflush(nullptr);
  // The server's own objects, copied into this process, are not ours to tear down.
  std::_Exit(status);
}

console_link::Result<ForkedHost, console_link::Refusal> ForkHost(
    const std::filesystem::path& folder, const std::vector<std::string>& program,
    const RunConfinement& confinement, std::optional<std::chrono::milliseconds> outlive) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    return console_link::Refusal{std::string("cannot make the run's channel: ") +
                                 std::strerror(errno)};
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    BeTheRun(ends[1], folder, program, confinement, outlive);
  }
  ::close(ends[1]);
  if (pid < 0) {
    console_link::Refusal refusal{std::string("cannot start a run: ") + std::strerror(errno)};
    ::close(ends[0]);
    return refusal;
  }
  return ForkedHost{pid, ends[0]};
}

}  // namespace console::web
