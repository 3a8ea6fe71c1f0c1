#include "console/web/host_starter.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "console_link/retry.h"

namespace console::web {
namespace {

using namespace std::chrono_literals;

// The starter's own socket, once it has closed all else.
constexpr int kStarterSocket = 3;
// A start is one message to the spare host; longer means the starter is stuck.
constexpr auto kAnswerWithin = 2s;
constexpr std::int64_t kNoOutliving = -1;
// How soon the starter tries again to make a spare host it could not make.
constexpr int kRetryMs = 100;

// What the server asks: the run's folder follows, the host's end of its channel goes along.
struct Request {
  std::int64_t outliveMs = kNoOutliving;
};
struct Answer {
  pid_t pid = -1;
  int error = 0;
};

// Sends `parts` as one packet with `fd` along, or without one where `fd` is negative.
bool SendWith(int socket, std::span<const iovec> parts, int fd) {
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(parts.data());
  message.msg_iovlen = parts.size();
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
  if (fd >= 0) {
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  }
  return console_link::RetryOnInterrupt(
             [&] { return ::sendmsg(socket, &message, MSG_NOSIGNAL); }) >= 0;
}

void Tell(Answer answer) {
  iovec part{&answer, sizeof answer};
  SendWith(kStarterSocket, {&part, 1}, -1);
}

// A request from the server: the run's folder, how long it may outlive its
// server, and the host's end of its channel. Nothing where the server's end
// has closed.
struct Received {
  int channel = -1;
  std::filesystem::path folder;
  std::optional<std::chrono::milliseconds> outlive;
};
std::optional<Received> Receive() {
  std::array<char, sizeof(Request) + PATH_MAX> bytes{};
  for (;;) {
    iovec part{bytes.data(), bytes.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ssize_t got = console_link::RetryOnInterrupt(
        [&] { return ::recvmsg(kStarterSocket, &message, MSG_CMSG_CLOEXEC); });
    if (got <= 0) return std::nullopt;
    Received received;
    if (cmsghdr* header = CMSG_FIRSTHDR(&message);
        header != nullptr && header->cmsg_type == SCM_RIGHTS)
      std::memcpy(&received.channel, CMSG_DATA(header), sizeof(int));
    if (received.channel < 0 || static_cast<std::size_t>(got) <= sizeof(Request)) {
      if (received.channel >= 0) ::close(received.channel);
      Tell({-1, EINVAL});
      continue;
    }
    Request request;
    std::memcpy(&request, bytes.data(), sizeof request);
    received.folder =
        std::string(bytes.data() + sizeof request, static_cast<std::size_t>(got) - sizeof request);
    if (request.outliveMs != kNoOutliving)
      received.outlive = std::chrono::milliseconds(request.outliveMs);
    return received;
  }
}

// The spare host: waits for the server's next request, tells the starter it
// has taken one and becomes that run's host.
[[noreturn]] void BeTheSpare(int taken, const std::vector<std::string>& program,
                             const RunConfinement& confinement) {
  std::optional<Received> request = Receive();
  if (!request) std::_Exit(0);
  Tell({::getpid(), 0});
  [[maybe_unused]] ssize_t told = ::write(taken, "t", 1);
  ::close(taken);
  ::close(kStarterSocket);
  BeTheRun(request->channel, request->folder, program, confinement, request->outlive);
}

// The starter: keeps one spare host ready, the server's child, and makes the
// next as soon as it is taken or gone; ends once the server's end closes.
[[noreturn]] void Serve(const std::vector<std::string>& program,
                        const RunConfinement& confinement) {
  for (;;) {
    int taken[2];
    if (::pipe2(taken, O_CLOEXEC) != 0) std::_Exit(1);
    pid_t between = ::fork();
    if (between == 0) {
      // The go-between leaves the spare to the server, the subreaper.
      ::close(taken[0]);
      pid_t spare = ::fork();
      if (spare == 0) BeTheSpare(taken[1], program, confinement);
      std::_Exit(spare < 0 ? 1 : 0);
    }
    ::close(taken[1]);
    int status = 1;
    if (between > 0) console_link::RetryOnInterrupt([&] { return ::waitpid(between, &status, 0); });
    // Where no spare could be made, it is tried again a moment later.
    bool spare = between > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pollfd watched[2] = {{taken[0], POLLIN, 0}, {kStarterSocket, 0, 0}};
    int ready = console_link::RetryOnInterrupt(
        [&] { return spare ? ::poll(watched, 2, -1) : ::poll(&watched[1], 1, kRetryMs); });
    ::close(taken[0]);
    if (ready > 0 && (watched[1].revents & (POLLHUP | POLLERR)) != 0) std::_Exit(0);
  }
}

// In the starter, just forked: it keeps its socket and the standard
// descriptors, dies with the server, and leaves the terminal's signals to it.
[[noreturn]] void BeTheStarter(int socket, pid_t server, const std::vector<std::string>& program,
                               const RunConfinement& confinement) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != server) std::_Exit(0);
  for (int signal : {SIGINT, SIGHUP, SIGQUIT, SIGUSR2}) ::signal(signal, SIG_IGN);
  if (socket != kStarterSocket && ::dup2(socket, kStarterSocket) < 0) std::_Exit(1);
  ::syscall(SYS_close_range, kStarterSocket + 1, ~0U, 0);
  Serve(program, confinement);
}

}  // namespace

HostStarter::HostStarter(std::vector<std::string> program, RunConfinement confinement, int socket,
                         pid_t pid)
    : program_(std::move(program)),
      confinement_(std::move(confinement)),
      socket_(socket),
      pid_(pid) {}

HostStarter::HostStarter(HostStarter&& other) noexcept
    : program_(std::move(other.program_)),
      confinement_(std::move(other.confinement_)),
      socket_(std::exchange(other.socket_, -1)),
      pid_(std::exchange(other.pid_, -1)) {}

HostStarter::~HostStarter() {
  if (socket_ >= 0) ::close(socket_);
}

HostStarter HostStarter::Make(std::vector<std::string> program, RunConfinement confinement) {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::fprintf(stderr, "console: hosts start from the server: cannot adopt them: %s\n",
                 std::strerror(errno));
    return HostStarter(std::move(program), std::move(confinement), -1, -1);
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    std::fprintf(stderr, "console: hosts start from the server: %s\n", std::strerror(errno));
    return HostStarter(std::move(program), std::move(confinement), -1, -1);
  }
  pid_t server = ::getpid();
  std::fflush(nullptr);
  pid_t starter = ::fork();
  if (starter == 0) {
    ::close(ends[0]);
    BeTheStarter(ends[1], server, program, confinement);
  }
  ::close(ends[1]);
  if (starter < 0) {
    std::fprintf(stderr, "console: hosts start from the server: %s\n", std::strerror(errno));
    ::close(ends[0]);
    return HostStarter(std::move(program), std::move(confinement), -1, -1);
  }
  return HostStarter(std::move(program), std::move(confinement), ends[0], starter);
}

console_link::Result<ForkedHost, console_link::Refusal> HostStarter::Start(
    const std::filesystem::path& folder, std::optional<std::chrono::milliseconds> outlive,
    const ForkAlone& alone) {
  {
    std::lock_guard lock(mutex_);
    if (socket_ >= 0) {
      if (auto started = Ask(folder, outlive); started || socket_ >= 0) return started;
    }
  }
  std::optional<console_link::Result<ForkedHost, console_link::Refusal>> forked;
  alone([&] { forked.emplace(ForkHost(folder, program_, confinement_, outlive)); });
  return std::move(*forked);
}

console_link::Result<ForkedHost, console_link::Refusal> HostStarter::Ask(
    const std::filesystem::path& folder, std::optional<std::chrono::milliseconds> outlive) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    return console_link::Refusal{std::string("cannot make the run's channel: ") +
                                 std::strerror(errno)};
  Request request{outlive ? outlive->count() : kNoOutliving};
  const std::string& path = folder.native();
  std::array<iovec, 2> parts{iovec{&request, sizeof request},
                             iovec{const_cast<char*>(path.data()), path.size()}};
  bool sent = SendWith(socket_, parts, ends[1]);
  ::close(ends[1]);
  Answer answer;
  pollfd ready{socket_, POLLIN, 0};
  bool answered =
      sent && console_link::RetryOnInterrupt([&] {
                return ::poll(&ready, 1,
                              static_cast<int>(std::chrono::milliseconds(kAnswerWithin).count()));
              }) > 0 &&
      console_link::RetryOnInterrupt([&] { return ::recv(socket_, &answer, sizeof answer, 0); }) ==
          static_cast<ssize_t>(sizeof answer);
  if (!answered) {
    ::close(ends[0]);
    Lost(sent ? "it did not answer" : std::strerror(errno));
    return console_link::Refusal{"the host starter has gone"};
  }
  if (answer.pid < 0) {
    ::close(ends[0]);
    return console_link::Refusal{std::string("cannot start a run: ") + std::strerror(answer.error)};
  }
  return ForkedHost{answer.pid, ends[0]};
}

void HostStarter::Reaped(pid_t pid) {
  std::lock_guard lock(mutex_);
  if (pid == pid_ && socket_ >= 0) Lost("it ended");
}

// The server goes on forking its hosts itself.
void HostStarter::Lost(const std::string& why) {
  std::fprintf(stderr, "console: the host starter has gone (%s); hosts start from the server\n",
               why.c_str());
  ::close(socket_);
  socket_ = -1;
}

}  // namespace console::web
