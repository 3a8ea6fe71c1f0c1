#include "console/web/run.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <boost/asio/post.hpp>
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

Run::Run(ServerState& state, Loop& home, std::string secret)
    : state_(state),
      home_(&home),
      secret_(std::move(secret)),
      waits_(std::make_unique<Waits>(home.io)) {}

bool Run::HasSecret(std::string_view secret) const {
  return SameToken(secret, secret_);
}

// A call that reaches a loop the run has left goes on after it.
template <typename Call>
void Run::OnLoop(Call call) {
  Loop* loop = home_.load();
  asio::post(loop->io, [weak = weak_from_this(), loop, call = std::move(call)]() mutable {
    auto self = weak.lock();
    if (!self) return;
    if (self->home_.load() != loop) return self->OnLoop(std::move(call));
    call(*self);
  });
}

void Run::Start(ServerState& state, Loop& home, const std::shared_ptr<RunPage>& page) {
  auto cannot = [&state, &page] {
    state.PlaceGiven();
    page->End(EndReason::CannotStart, 1, {});
  };
  auto secret = NewToken();
  if (!secret) {
    std::fprintf(stderr, "console: no random source for the run's secret\n");
    return cannot();
  }
  auto folder = MakeRunFolder(state.options.lessons, state.options.runsParent);
  if (!folder) {
    std::fprintf(stderr, "console: %s\n", folder.error().Text().c_str());
    return cannot();
  }
  // Only a run whose program can reach no socket may wait for a new server.
  std::optional<std::chrono::milliseconds> outlive;
  if (state.options.lastingFolder && state.options.confinement.socketFilter)
    outlive = state.options.resumeLimit;
  auto host = state.hosts->Start(
      *folder, outlive,
      [&state, &home](const std::function<void()>& fork) { state.ForkAlone(home, fork); });
  if (!host) {
    RemoveRunFolder(*folder);
    std::fprintf(stderr, "console: %s\n", host.error().Text().c_str());
    return cannot();
  }
  auto run = std::make_shared<Run>(state, home, std::move(*secret));
  run->folder_ = *folder;
  run->pid_ = host->pid;
  state.AddRun(host->pid, run, true);
  std::fprintf(stderr, "console: run %d started in %s\n", static_cast<int>(host->pid),
               folder->c_str());
  run->records_.Start(state.classRecords, *folder, host->pid, [weak = std::weak_ptr<Run>(run)] {
    if (auto held = weak.lock()) held->OnLoop([](Run& self) { self.SeeRecord(); });
  });
  run->waits_->channel.assign(host->channel);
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
}

void Run::TakeBack(ServerState& state, Loop& home, KeptRun kept) {
  auto run = std::make_shared<Run>(state, home, std::move(kept.secret));
  run->folder_ = std::move(kept.folder);
  run->pid_ = kept.host;
  run->takenBack_ = true;
  run->run_ = std::move(kept.state);
  state.AddRun(kept.host, run, false);
  std::fprintf(stderr, "console: run %d taken back in %s\n", static_cast<int>(kept.host),
               run->folder_.c_str());
  // A record the run wrote while no server watched is taken now; one the
  // last server took already is not added again.
  run->records_.Start(state.classRecords, run->folder_, kept.host,
                      [weak = std::weak_ptr<Run>(run)] {
                        if (auto held = weak.lock())
                          held->OnLoop([](Run& self) { self.SeeRecord(); });
                      });
  run->records_.Look();
  run->waits_->channel.assign(kept.channel);
  run->ReadChannel();
  run->ArmIdle();
  run->Announce();
  // A server that comes back has a whole class waiting for its pages at
  // once: none of them is to make room for another, as on the waiting list.
  run->waits_->resume.expires_after(
      run->run_.WaitForPage(std::chrono::steady_clock::now(), state.options.resumeLimit));
  run->waits_->resume.async_wait(
      [run, moves = run->moves_.load()](boost::system::error_code error) {
        if (!error && moves == run->moves_) run->StopRun(EndReason::NotResumed);
      });
}

// The teacher's pages are told of the run, named once its record is seen; its
// page, whether they are open.
void Run::Announce() {
  bool watched = state_.teacher.Open();
  NoteWhere();
  state_.teacher.Started({static_cast<int>(pid_),
                          view_,
                          page_ == nullptr,
                          {},
                          watched,
                          [weak = weak_from_this()](bool now) {
                            if (auto held = weak.lock())
                              held->OnLoop([now](Run& self) { self.Watched(now); });
                          }});
  if (watched) ShowTeacher();
  if (watched && page_) page_->Watched(true);
}

// Where the run is, kept even while no teacher's page is open, which sees it at once when one
// opens.
void Run::NoteWhere() {
  std::lock_guard held(view_->lock);
  view_->where = WhereOf(run_.Text(), view_->where);
}

void Run::Watched(bool watched) {
  if (watched) ShowTeacher();
  if (page_) page_->Watched(watched);
}

// The run's picture and text as they are now, for the teacher's pages.
void Run::ShowTeacher() {
  {
    std::lock_guard held(view_->lock);
    view_->picture = run_.Picture();
    view_->text = run_.Text();
  }
  state_.teacher.Changed(static_cast<int>(pid_), view_);
}

void Run::SeeRecord() {
  if (!records_.Look()) return;
  {
    std::lock_guard held(view_->lock);
    view_->name = records_.Latest()->nameText;
  }
  state_.teacher.Changed(static_cast<int>(pid_), view_);
}

void Run::Handover(std::string secret, std::shared_ptr<RunPage> page, Loop& pageLoop) {
  OnLoop([secret = std::move(secret), page = std::move(page), &pageLoop](Run& self) {
    if (self.stopping_ || self.ended_ || self.leaving_ || !SameToken(secret, self.secret_)) {
      asio::post(pageLoop.io, [page, secret] { page->NotResumed(secret); });
      return;
    }
    if (&pageLoop != self.home_.load()) return self.MoveTo(pageLoop, page);
    self.Resume(page);
  });
}

// The run leaves this loop for `loop`, its page's: what it waits for is let go
// here and made again there, its page that was here told the run is elsewhere.
// Calls made to it meanwhile follow it there.
void Run::MoveTo(Loop& loop, std::shared_ptr<RunPage> page) {
  std::fprintf(stderr, "console: run %d goes with its page to loop %d\n", static_cast<int>(pid_),
               loop.number);
  LetPageGo();
  state_.waitingRuns.Remove(waiting_);
  waiting_ = 0;
  auto idleUntil = waits_->idle.expiry();
  ++moves_;
  int channel = waits_->channel.release();
  waits_.reset();
  asio::post(loop.io, [self = shared_from_this(), channel, idleUntil, page = std::move(page)] {
    self->Arrive(channel, idleUntil, page);
  });
  home_ = &loop;
}

void Run::Arrive(int channel, std::chrono::steady_clock::time_point idleUntil,
                 std::shared_ptr<RunPage> page) {
  waits_ = std::make_unique<Waits>(home_.load()->io);
  waits_->channel.assign(channel);
  ReadChannel();
  ArmIdleUntil(idleUntil);
  Resume(page);
}

// The page that shows the run, if one does, is told another tab has taken it over.
void Run::LetPageGo() {
  if (!page_) return;
  std::fprintf(stderr, "console: run %d moved to another tab\n", static_cast<int>(pid_));
  page_->Detach();
  page_.reset();
}

// A page whose connection closed while its run came to it has lost it again.
void Run::Resume(const std::shared_ptr<RunPage>& page) {
  waits_->resume.cancel();
  state_.waitingRuns.Remove(waiting_);
  if (!page_) std::fprintf(stderr, "console: run %d resumed\n", static_cast<int>(pid_));
  LetPageGo();
  page_ = page;
  address_ = page->Address();
  bool beeping = run_.Attach(std::chrono::steady_clock::now());
  page->Attach(shared_from_this(), secret_, run_);
  if (beeping) page->Beep();
  if (state_.teacher.Open()) page->Watched(true);
  state_.teacher.Connection(static_cast<int>(pid_), true);
  if (!page->Open()) Lost(page.get(), Parting::Lost);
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
  waits_->resume.expires_after(wait);
  waits_->resume.async_wait(
      [self = shared_from_this(), reason, moves = moves_.load()](boost::system::error_code error) {
        if (!error && moves == self->moves_) self->StopRun(reason);
      });
  // Dropped from the list on another loop, its place is free at once; it ends on its own.
  waiting_ = state_.waitingRuns.Add(address_, [weak = weak_from_this(), reason] {
    auto self = weak.lock();
    if (!self) return;
    self->leaving_ = true;
    self->OnLoop([reason](Run& run) {
      std::fprintf(stderr, "console: run %d, waiting for its page, ended to make room\n",
                   static_cast<int>(run.pid_));
      run.StopRun(reason);
    });
  });
}

// Keys the run cannot take at once are dropped, as a full keyboard buffer drops them.
void Run::TakeKeys(std::uint32_t number, std::vector<console_link::KeyRecord> keys) {
  if (run_.TakeKeys(number) && !keys.empty() && !stopping_ && !ended_) {
    [[maybe_unused]] bool sent = SendPacket(
        waits_->channel.native_handle(), ChannelKeys{number, std::move(keys)}, SendMode::DropFull);
    ArmIdle();
  }
  if (page_) page_->Taken(run_.Taken());
}

void Run::RunEnded(int waitStatus) {
  ended_ = true;
  state_.waitingRuns.Remove(waiting_);
  waits_->idle.cancel();
  waits_->kill.cancel();
  waits_->resume.cancel();
  DrainChannel();
  boost::system::error_code ignored;
  waits_->channel.close(ignored);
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
  if (state_.teacher.Open()) ShowTeacher();
  state_.teacher.Ended(static_cast<int>(pid_),
                       EndSentence(reason, status, state_.options.idleLimit, failure_));
  if (page_) page_->End(reason, status, failure_);
  page_.reset();
}

void Run::PostEnded(int waitStatus) {
  OnLoop([waitStatus](Run& self) { self.RunEnded(waitStatus); });
}

void Run::PostStop(EndReason reason) {
  OnLoop([reason](Run& self) { self.StopRun(reason); });
}

void Run::StopRun(EndReason reason) {
  if (!reason_) reason_ = reason;
  Stop();
}

void Run::ReadChannel() {
  waits_->channel.async_wait(
      asio::posix::descriptor::wait_read,
      [self = shared_from_this(), moves = moves_.load()](boost::system::error_code error) {
        if (error || moves != self->moves_) return;
        if (self->DrainChannel()) return self->ReadChannel();
        if (self->takenBack_ && !self->ended_) self->TakenBackRunEnded();
      });
}

// A host taken back after a crash is no child of this server: it is gone once it closes its
// channel. One taken back after a reload is, and is reaped with its status.
void Run::TakenBackRunEnded() {
  int waitStatus = 0;
  if (::waitpid(pid_, &waitStatus, WNOHANG) == 0) return;
  auto self = state_.TakeRun(pid_);
  RunEnded(waitStatus);
  if (state_.runGone) asio::post(state_.First().io, state_.runGone);
}

// Takes every message waiting on the channel; false once the run has closed its end.
bool Run::DrainChannel() {
  if (!waits_->channel.is_open()) return false;
  return ReceivePackets(waits_->channel.native_handle(),
                        [this](ChannelPacket packet) { Take(std::move(packet)); });
}

void Run::Take(ChannelPacket packet) {
  if (auto* picture = std::get_if<PackedPicture>(&packet)) {
    run_.SetPicture(*picture);
    if (page_) page_->QueuePicture();
    if (state_.teacher.Open()) ShowTeacher();
  } else if (auto* text = std::get_if<common::ScreenLines>(&packet)) {
    run_.SetText(std::move(*text));
    if (page_) page_->QueueText();
    NoteWhere();
    if (state_.teacher.Open()) ShowTeacher();
  } else if (auto* failure = std::get_if<ChannelFailure>(&packet)) {
    failure_ = std::move(failure->sentence);
  } else if (std::holds_alternative<ChannelBeep>(packet)) {
    run_.Beeped(std::chrono::steady_clock::now());
    if (page_) page_->Beep();
  }
}

// The idle limit counts from the last key, whether a page is connected or not.
void Run::ArmIdle() {
  ArmIdleUntil(std::chrono::steady_clock::now() + state_.options.idleLimit);
}

void Run::ArmIdleUntil(std::chrono::steady_clock::time_point until) {
  waits_->idle.expires_at(until);
  waits_->idle.async_wait(
      [self = shared_from_this(), moves = moves_.load()](boost::system::error_code error) {
        if (!error && moves == self->moves_) self->StopRun(EndReason::Idle);
      });
}

// Asks the run to end: its host sees the channel close, ends its program and exits.
void Run::Stop() {
  if (stopping_ || ended_) return;
  stopping_ = true;
  waits_->idle.cancel();
  waits_->resume.cancel();
  state_.waitingRuns.Remove(waiting_);
  [[maybe_unused]] bool told =
      SendPacket(waits_->channel.native_handle(), ChannelEnd{}, SendMode::DropFull);
  ::shutdown(waits_->channel.native_handle(), SHUT_RDWR);
  waits_->kill.expires_after(kEndGrace);
  waits_->kill.async_wait([self = shared_from_this()](boost::system::error_code error) {
    if (!error && !self->ended_) ::kill(self->pid_, SIGKILL);
  });
}

}  // namespace console::web
