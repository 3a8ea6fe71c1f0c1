#include "console/web/run.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdio>

#include "console/host/exit_status.h"
#include "console/web/host_socket.h"
#include "console/web/host_starter.h"
#include "console/web/run_folder.h"
#include "console/web/token.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// How long a run may take to end once told to, before its host is killed.
constexpr auto kEndGrace = 5s;
// A page that says goodbye may be reloading: its run waits this long for it.
constexpr auto kGoodbyeGrace = 3s;

}  // namespace

Run::Run(ServerState& state, asio::any_io_executor executor, std::string secret)
    : state_(state),
      secret_(std::move(secret)),
      channel_(executor),
      idle_(executor),
      kill_(executor),
      resume_(executor) {}

void Run::Start(ServerState& state, asio::any_io_executor executor,
                const std::shared_ptr<RunPage>& page) {
  auto secret = NewToken();
  if (!secret) {
    std::fprintf(stderr, "console: no random source for the run's secret\n");
    return page->End(EndReason::CannotStart, 1, {});
  }
  auto folder = MakeRunFolder(state.options.lessons, state.options.runsParent);
  if (!folder) {
    std::fprintf(stderr, "console: %s\n", folder.error().Text().c_str());
    return page->End(EndReason::CannotStart, 1, {});
  }
  // Only a run whose program can reach no socket may wait for a new server.
  std::optional<std::chrono::milliseconds> outlive;
  if (state.options.lastingFolder && state.options.confinement.socketFilter)
    outlive = state.options.resumeLimit;
  auto host = state.hosts->Start(*folder, outlive);
  if (!host) {
    RemoveRunFolder(*folder);
    std::fprintf(stderr, "console: %s\n", host.error().Text().c_str());
    return page->End(EndReason::CannotStart, 1, {});
  }
  auto run = std::make_shared<Run>(state, executor, std::move(*secret));
  run->folder_ = *folder;
  run->pid_ = host->pid;
  state.runs[host->pid] = run;
  std::fprintf(stderr, "console: run %d started in %s\n", static_cast<int>(host->pid),
               folder->c_str());
  run->records_.Start(state.classRecords, *folder, host->pid, [weak = std::weak_ptr<Run>(run)] {
    if (auto self = weak.lock()) self->SeeRecord();
  });
  run->channel_.assign(host->channel);
  // What a server that takes the run back is to be told, kept by its host; the
  // keys' messages keep the number taken up to date.
  [[maybe_unused]] bool kept =
      SendPacket(host->channel, ChannelKept{0, run->secret_}, SendMode::DropFull);
  run->ReadChannel();
  run->ArmIdle();
  run->page_ = page;
  run->address_ = page->Address();
  run->run_.Attach(std::chrono::steady_clock::now());
  page->Attach(run, run->secret_, run->run_);
  run->Announce();
  if (state.teacher.Open()) page->Watched(true);
}

void Run::TakeBack(ServerState& state, asio::any_io_executor executor, KeptRun kept) {
  auto run = std::make_shared<Run>(state, executor, std::move(kept.secret));
  run->folder_ = std::move(kept.folder);
  run->pid_ = kept.host;
  run->takenBack_ = true;
  run->run_ = std::move(kept.state);
  state.runs[kept.host] = run;
  std::fprintf(stderr, "console: run %d taken back in %s\n", static_cast<int>(kept.host),
               run->folder_.c_str());
  // A record the run wrote while no server watched is taken now; one the
  // last server took already is not added again.
  run->records_.Start(state.classRecords, run->folder_, kept.host,
                      [weak = std::weak_ptr<Run>(run)] {
                        if (auto self = weak.lock()) self->SeeRecord();
                      });
  run->records_.Look();
  run->channel_.assign(kept.channel);
  run->ReadChannel();
  run->ArmIdle();
  run->Announce();
  state.teacher.Changed(static_cast<int>(kept.host), true);
  // A server that comes back has a whole class waiting for its pages at
  // once: none of them is to make room for another, as on the waiting list.
  run->resume_.expires_after(
      run->run_.WaitForPage(std::chrono::steady_clock::now(), state.options.resumeLimit));
  run->resume_.async_wait([run](boost::system::error_code error) {
    if (!error) run->StopRun(EndReason::NotResumed);
  });
}

// The teacher's pages are told of the run, named once its record is seen.
void Run::Announce() {
  std::weak_ptr<Run> weak = shared_from_this();
  state_.teacher.Started({static_cast<int>(pid_),
                          &run_,
                          Where::Starting,
                          page_ == nullptr,
                          {},
                          [weak]() -> std::optional<std::string> {
                            auto held = weak.lock();
                            if (!held || !held->records_.Latest()) return std::nullopt;
                            return held->records_.Latest()->nameText;
                          },
                          [weak](bool watched) {
                            auto held = weak.lock();
                            if (held && held->page_) held->page_->Watched(watched);
                          }});
}

void Run::SeeRecord() {
  if (records_.Look()) state_.teacher.Changed(static_cast<int>(pid_));
}

bool Run::Resume(std::string_view secret, const std::shared_ptr<RunPage>& page) {
  if (stopping_ || ended_ || !SameToken(secret, secret_)) return false;
  resume_.cancel();
  state_.waitingRuns.Remove(waiting_);
  if (page_) {
    std::fprintf(stderr, "console: run %d moved to another tab\n", static_cast<int>(pid_));
    page_->Detach();
  } else {
    std::fprintf(stderr, "console: run %d resumed\n", static_cast<int>(pid_));
  }
  page_ = page;
  address_ = page->Address();
  bool beeping = run_.Attach(std::chrono::steady_clock::now());
  page->Attach(shared_from_this(), secret_, run_);
  if (beeping) page->Beep();
  if (state_.teacher.Open()) page->Watched(true);
  state_.teacher.Connection(static_cast<int>(pid_), true);
  return true;
}

void Run::Lost(const RunPage* page, Parting parting) {
  if (page_.get() != page) return;
  page_.reset();
  if (stopping_ || ended_) return;
  if (parting == Parting::Broken) return StopRun(EndReason::TabClosed);
  if (parting == Parting::Goodbye) return AwaitPage(kGoodbyeGrace, EndReason::TabClosed);
  std::fprintf(stderr, "console: run %d lost its connection\n", static_cast<int>(pid_));
  state_.teacher.Connection(static_cast<int>(pid_), false);
  AwaitPage(run_.WaitForPage(std::chrono::steady_clock::now(), state_.options.resumeLimit),
            EndReason::NotResumed);
}

// Waits for a page to come back, on the list of runs that do: where that list
// is full, or a new student needs the place, the oldest run on it ends first.
void Run::AwaitPage(std::chrono::milliseconds wait, EndReason reason) {
  resume_.expires_after(wait);
  resume_.async_wait([self = shared_from_this(), reason](boost::system::error_code error) {
    if (!error) self->StopRun(reason);
  });
  waiting_ = state_.waitingRuns.Add(address_, [weak = weak_from_this(), reason] {
    auto self = weak.lock();
    if (!self) return;
    std::fprintf(stderr, "console: run %d, waiting for its page, ended to make room\n",
                 static_cast<int>(self->pid_));
    self->StopRun(reason);
  });
}

// Keys the run cannot take at once are dropped, as a full keyboard buffer drops them.
void Run::TakeKeys(std::uint32_t number, std::vector<console_link::KeyRecord> keys) {
  if (run_.TakeKeys(number) && !keys.empty() && !stopping_ && !ended_) {
    [[maybe_unused]] bool sent = SendPacket(
        channel_.native_handle(), ChannelKeys{number, std::move(keys)}, SendMode::DropFull);
    ArmIdle();
  }
  if (page_) page_->Taken(run_.Taken());
}

void Run::RunEnded(int waitStatus) {
  ended_ = true;
  state_.waitingRuns.Remove(waiting_);
  idle_.cancel();
  kill_.cancel();
  resume_.cancel();
  DrainChannel();
  boost::system::error_code ignored;
  channel_.close(ignored);
  std::error_code left;
  std::filesystem::remove(HostSocketPath(folder_), left);
  int status = console::host::StatusOf(waitStatus);
  EndReason reason = reason_.value_or(EndReason::ProgramEnded);
  records_.End(status, reason);
  std::fprintf(stderr, "console: run %d ended: %s\n", static_cast<int>(pid_),
               EndLogLine(reason, status).c_str());
  // A page that has closed its tab is not coming back to hear how its run ended.
  if (reason != EndReason::TabClosed)
    state_.ended.Add(secret_, {reason, status, failure_}, std::chrono::steady_clock::now());
  state_.teacher.Ended(static_cast<int>(pid_),
                       EndSentence(reason, status, state_.options.idleLimit, failure_));
  if (page_) page_->End(reason, status, failure_);
  page_.reset();
}

void Run::StopRun(EndReason reason) {
  if (!reason_) reason_ = reason;
  Stop();
}

void Run::ReadChannel() {
  channel_.async_wait(asio::posix::descriptor::wait_read,
                      [self = shared_from_this()](boost::system::error_code error) {
                        if (error) return;
                        if (self->DrainChannel()) return self->ReadChannel();
                        if (self->takenBack_ && !self->ended_) self->TakenBackRunEnded();
                      });
}

// A host taken back after a crash is no child of this server: it is gone once it closes its
// channel. One taken back after a reload is, and is reaped with its status.
void Run::TakenBackRunEnded() {
  int waitStatus = 0;
  if (::waitpid(pid_, &waitStatus, WNOHANG) == 0) return;
  auto self = shared_from_this();
  state_.runs.erase(pid_);
  RunEnded(waitStatus);
  if (state_.runGone) state_.runGone();
}

// Takes every message waiting on the channel; false once the run has closed its end.
bool Run::DrainChannel() {
  if (!channel_.is_open()) return false;
  return ReceivePackets(channel_.native_handle(),
                        [this](ChannelPacket packet) { Take(std::move(packet)); });
}

void Run::Take(ChannelPacket packet) {
  if (auto* picture = std::get_if<PackedPicture>(&packet)) {
    run_.SetPicture(*picture);
    if (page_) page_->QueuePicture();
    state_.teacher.Changed(static_cast<int>(pid_));
  } else if (auto* text = std::get_if<common::ScreenLines>(&packet)) {
    run_.SetText(std::move(*text));
    if (page_) page_->QueueText();
    state_.teacher.Changed(static_cast<int>(pid_), true);
  } else if (auto* failure = std::get_if<ChannelFailure>(&packet)) {
    failure_ = std::move(failure->sentence);
  } else if (std::holds_alternative<ChannelBeep>(packet)) {
    run_.Beeped(std::chrono::steady_clock::now());
    if (page_) page_->Beep();
  }
}

// The idle limit counts from the last key, whether a page is connected or not.
void Run::ArmIdle() {
  idle_.expires_after(state_.options.idleLimit);
  idle_.async_wait([self = shared_from_this()](boost::system::error_code error) {
    if (!error) self->StopRun(EndReason::Idle);
  });
}

// Asks the run to end: its host sees the channel close, ends its program and exits.
void Run::Stop() {
  if (stopping_ || ended_) return;
  stopping_ = true;
  idle_.cancel();
  resume_.cancel();
  state_.waitingRuns.Remove(waiting_);
  [[maybe_unused]] bool told =
      SendPacket(channel_.native_handle(), ChannelEnd{}, SendMode::DropFull);
  ::shutdown(channel_.native_handle(), SHUT_RDWR);
  kill_.expires_after(kEndGrace);
  kill_.async_wait([self = shared_from_this()](boost::system::error_code error) {
    if (!error && !self->ended_) ::kill(self->pid_, SIGKILL);
  });
}

}  // namespace console::web
