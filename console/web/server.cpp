#include "console/web/server.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "console/host/exit_status.h"
#include "console/web/host_starter.h"
#include "console/web/listener.h"
#include "console/web/qr_cells.h"
#include "console/web/run.h"
#include "console/web/run_folder.h"
#include "console/web/run_records.h"
#include "console/web/run_takeback.h"
#include "console/web/server_folder.h"
#include "console/web/server_reload.h"
#include "console/web/server_state.h"
#include "console/web/service_notify.h"
#include "console/web/token.h"
#include "console/web/url.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// How long runs get to end when the server stops, before they are killed.
constexpr auto kStopGrace = 5s;
constexpr auto kLastWords = 200ms;
constexpr const char* kHiddenToken = "TOKEN";

// On a terminal, such as a projected one, also as a QR code for phones to scan.
void ShowUrl(const std::string& url) {
  std::printf("Open %s in a web browser. Ctrl+C stops the server.\n", url.c_str());
  if (::isatty(STDOUT_FILENO) != 0) std::fputs(QrCells(url).c_str(), stdout);
}

// The teacher's URL: with the token where the server made it, or it came
// from a file and the log is a terminal.
void ShowTeacherUrl(const ServerOptions& options, std::uint16_t port, const std::string& token) {
  bool hidden = options.teacherTokenFile && ::isatty(STDOUT_FILENO) == 0;
  std::string url = TeacherUrlOf(options.address, port, hidden ? kHiddenToken : token);
  if (hidden)
    std::printf("Open %s with the token in %s for the teacher's page.\n", url.c_str(),
                options.teacherTokenFile->c_str());
  else
    std::printf("Open %s for the teacher's page.\n", url.c_str());
}

// As many descriptors as the system lets this server have, so that a flood
// of connections meets the waiting list's limits before the system's; the
// limit now in force.
std::size_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised{limit.rlim_max, limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::vector<std::unique_ptr<Loop>> MakeLoops(int count) {
  std::vector<std::unique_ptr<Loop>> loops;
  for (int made = 0; made < std::max(count, 1); ++made)
    loops.push_back(std::make_unique<Loop>(made));
  return loops;
}

std::vector<Loop*> Each(const std::vector<std::unique_ptr<Loop>>& loops) {
  std::vector<Loop*> each;
  for (const auto& loop : loops) each.push_back(loop.get());
  return each;
}

class Server {
 public:
  Server(ServerOptions options, RecordsSetUp records, HostStarter hosts)
      : records_(std::move(records)),
        hosts_(std::move(hosts)),
        loops_(MakeLoops(options.loops)),
        io_(loops_.front()->io),
        state_(std::move(options), Each(loops_)),
        listener_(io_, state_),
        children_(io_, SIGCHLD),
        stops_(io_, SIGINT, SIGTERM, SIGHUP),
        reloads_(io_, SIGUSR2),
        grace_(io_) {
    state_.teacher.SetExecutor(io_.get_executor());
  }

  int Run() {
    const ServerOptions& options = state_.options;
    bool loopback = IsLoopback(options.address.host);
    state_.hosts = &hosts_;
    state_.access.token = options.token;
    if (!loopback && !state_.access.token) {
      state_.access.token = NewToken();
      if (!state_.access.token) {
        std::fprintf(stderr, "console: cannot make a token: no random source\n");
        return console::host::StatusCode(host::ExitStatus::Failed);
      }
    }
    state_.access.teacherToken = options.teacherToken ? options.teacherToken : NewToken();
    if (!state_.access.teacherToken) {
      std::fprintf(stderr, "console: cannot make the teacher's token: no random source\n");
      return console::host::StatusCode(host::ExitStatus::Failed);
    }
    state_.access.localHostOnly = loopback && !state_.access.token;
    state_.waiting.SetLimits(WaitingLimitsFor(RaiseDescriptorLimit()));
    if (auto listening = listener_.Listen(options.address, InheritedListener()); !listening) {
      std::fprintf(stderr, "console: %s\n", listening.error().Text().c_str());
      return console::host::StatusCode(host::ExitStatus::Failed);
    }
    if (records_.reader) {
      std::shared_ptr<records::Store> reader = std::move(records_.reader);
      state_.records = std::make_unique<RecordsReader>(
          [reader](const records::Filter& filter) { return reader->Find(filter); });
    }
    if (records_.store) {
      auto records = ClassRecords::Start(io_.get_executor(), std::move(records_),
                                         ServerName(listener_.Port()), options.runsParent);
      if (!records) {
        std::fprintf(stderr, "console: %s\n", records.error().Text().c_str());
        return console::host::StatusCode(host::ExitStatus::Failed);
      }
      classRecords_ = std::move(*records);
      state_.classRecords = classRecords_.get();
    }
    // Pages coming back find the runs a server that died left, spread over the
    // loops; the records of those that ended meanwhile are taken before their folders go.
    if (options.lastingFolder) {
      std::size_t next = 0;
      for (KeptRun& kept :
           ReachKeptRuns(options.runsParent, [this](const std::filesystem::path& run) {
             if (classRecords_)
               classRecords_->TakeLeft(run);
             else
               RemoveRunFolder(run);
           }))
        console::web::Run::TakeBack(state_, *loops_[next++ % loops_.size()], std::move(kept));
    }
    state_.runGone = [this] { RunGone(); };
    AwaitChildren();
    stops_.async_wait([this](boost::system::error_code error, int signal) {
      if (!error) Stop(signal);
    });
    AwaitReload();
    TakeReloads();
    listener_.Accept();
    // What the server was given, for the admin reading its log.
    std::fprintf(stderr,
                 "console: serving %s to at most %d runs at once; a run ends after %g idle "
                 "minutes, or %g minutes after its connection is lost\n",
                 options.lessons.c_str(), options.maxRuns,
                 std::chrono::duration<double, std::ratio<60>>(options.idleLimit).count(),
                 std::chrono::duration<double, std::ratio<60>>(options.resumeLimit).count());
    std::fprintf(stderr, "console: %s\n", ConfinementSummary(options.confinement).c_str());
    if (loops_.size() > 1)
      std::fprintf(stderr, "console: the runs are served on %zu loops\n", loops_.size());
    if (options.tokenFile && ::isatty(STDOUT_FILENO) == 0)
      std::printf("Open %s with the token in %s in a web browser.\n",
                  UrlOf(options.address, listener_.Port(), std::string(kHiddenToken)).c_str(),
                  options.tokenFile->c_str());
    else
      ShowUrl(UrlOf(options.address, listener_.Port(), state_.access.token));
    ShowTeacherUrl(options, listener_.Port(), *state_.access.teacherToken);
    std::fflush(stdout);
    if (auto left = WriteServedUrl(options.runsParent,
                                   UrlOf(options.address, listener_.Port(), state_.access.token));
        !left)
      std::fprintf(stderr, "console: cannot leave the URL for --web-url in %s: %s\n",
                   options.runsParent.c_str(), left.error().Text().c_str());
    NotifyReady();
    // The other loops start once everything above is in place; each runs until the first stops.
    std::vector<std::jthread> threads;
    for (auto loop = loops_.begin() + 1; loop != loops_.end(); ++loop)
      threads.emplace_back([&io = (*loop)->io] {
        auto busy = asio::make_work_guard(io);
        io.run();
      });
    io_.run();
    for (auto loop = loops_.begin() + 1; loop != loops_.end(); ++loop) (*loop)->io.stop();
    threads.clear();
    return console::host::kSignalStatusBase + stoppedBy_;
  }

 private:
  // Only runs in a folder that outlives the server, the service's, wait for the new program.
  void AwaitReload() {
    reloads_.async_wait([this](boost::system::error_code error, int) {
      if (error || state_.stopping) return;
      if (!state_.options.lastingFolder || !state_.options.confinement.socketFilter) {
        std::fprintf(stderr,
                     "console: not reloading: only a server in the service's runtime folder, "
                     "on a kernel that filters system calls, keeps its runs through a reload\n");
      } else {
        std::fprintf(stderr, "console: reloading, with %zu runs\n", state_.RunCount());
        std::fflush(nullptr);
        console_link::Refusal failed = RunAgain(listener_.Socket());
        std::fprintf(stderr, "console: %s\n", failed.Text().c_str());
      }
      AwaitReload();
    });
  }

  void AwaitChildren() {
    children_.async_wait([this](boost::system::error_code error, int) {
      if (error) return;
      Reap();
      AwaitChildren();
    });
  }

  // Each run hears of its end on its own loop.
  void Reap() {
    int waitStatus = 0;
    pid_t pid;
    while ((pid = ::waitpid(-1, &waitStatus, WNOHANG)) > 0) {
      if (auto owner = state_.TakeRun(pid))
        owner->PostEnded(waitStatus);
      else
        hosts_.Reaped(pid);
    }
    RunGone();
  }

  void RunGone() {
    if (state_.stopping && state_.NoRuns()) Finish();
  }

  // The pages' end messages get a moment to go out before the server stops.
  void Finish() {
    grace_.expires_after(kLastWords);
    grace_.async_wait([this](boost::system::error_code error) {
      if (!error) io_.stop();
    });
  }

  void Stop(int signal) {
    NotifyStopping();
    stoppedBy_ = signal;
    state_.stopping = true;
    listener_.Close();
    if (state_.NoRuns()) return Finish();
    state_.EachRun([](pid_t, const std::shared_ptr<RunOwner>& owner) {
      owner->PostStop(EndReason::ServerStopping);
    });
    grace_.expires_after(kStopGrace);
    grace_.async_wait([this](boost::system::error_code error) {
      if (error) return;
      state_.EachRun([](pid_t pid, const std::shared_ptr<RunOwner>&) { ::kill(pid, SIGKILL); });
    });
  }

  RecordsSetUp records_;
  HostStarter hosts_;
  std::vector<std::unique_ptr<Loop>> loops_;  // the first runs on the server's own thread
  asio::io_context& io_;
  ServerState state_;
  Listener listener_;
  asio::signal_set children_;
  asio::signal_set stops_;
  asio::signal_set reloads_;
  asio::steady_timer grace_;
  int stoppedBy_ = 0;
  // Goes before the loop its watch is on; its writer commits what is still held.
  std::unique_ptr<ClassRecords> classRecords_;
};

}  // namespace

int LoopsFor(int maxRuns) {
  long online = std::clamp<long>(::sysconf(_SC_NPROCESSORS_ONLN), 1, kMostDefaultLoops);
  long wanted = (static_cast<long>(maxRuns) + kRunsPerLoop - 1) / kRunsPerLoop;
  return static_cast<int>(std::clamp<long>(wanted, 1, online));
}

int RunServer(ServerOptions options, RecordsSetUp records) {
  // A log or a peer that has gone away is an error to handle, not a reason to stop.
  ::signal(SIGPIPE, SIG_IGN);
  if (options.loops == 0) options.loops = LoopsFor(options.maxRuns);
  // Before the server's heap grows, and before it has threads.
  HostStarter hosts = HostStarter::Make(options.program, options.confinement);
  return Server(std::move(options), std::move(records), std::move(hosts)).Run();
}

}  // namespace console::web
