#include "console/host/host.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/host/close_if_open.h"
#include "console/host/exit_status.h"
#include "console/host/last_output.h"
#include "console/host/program_end.h"
#include "console/host/signals.h"
#include "console_link/retry.h"

namespace console::host {
namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

// For a report that came without its sentence.
constexpr const char* kNoSentence = "The program stopped with an error.";
// How long the last output may wait for a stream to take more.
constexpr std::chrono::milliseconds kLastOutputStall{2000};
constexpr std::chrono::milliseconds kLastOutputStallAfterSignal{30};
constexpr auto kFrame = std::chrono::microseconds(16667);
// Where the loop's wait watches the program's exit: last.
constexpr std::size_t kExitWatched = 4;

// When the program sent the request, by its own word, but never later than
// now nor earlier than the host can have been held up; now where it says nothing.
Moment SentAt(const console_link::RequestMessage& request) {
  auto now = steady_clock::now();
  if (request.sentAt == 0) return now;
  Moment sent{std::chrono::nanoseconds(request.sentAt)};
  return std::clamp(sent, now - 100ms, now);
}

}  // namespace

Host::~Host() {
  if (video_ != nullptr) ::munmap(video_, sizeof(console_link::VideoMemory));
  for (int* fd : {&link_.host.video, &link_.host.keys, &link_.host.control, &link_.keysReadByHost,
                  &programExit_})
    CloseIfOpen(*fd);
}

int Host::RunProgram(char** argv) {
  auto started = Start();
  if (!started) return CannotStart(started.error());
  if (started->inProgram) {
    if (options_.beforeProgram) options_.beforeProgram();
    ExecProgram(argv);
  }
  return Loop();
}

void Host::HostThisProcess() {
  auto started = Start();
  if (started && started->inProgram) return;
  std::exit(started ? Loop() : CannotStart(started.error()));
}

console_link::Result<Forked, std::string> Host::Start() {
  if (auto opened = OpenLink(); !opened)
    return std::string("cannot set up the console link: ") + std::strerror(opened.error().number);
  if (backend_.OwnsTerminal()) held_.Open();
  CatchRunSignals();
  auto forked = ForkProgram(link_, held_);
  if (!forked)
    return std::string("cannot start the program: ") + std::strerror(forked.error().number);
  if (!forked->inProgram) {
    program_ = forked->program;
    programExit_ = static_cast<int>(::syscall(SYS_pidfd_open, program_, 0));
  }
  return *forked;
}

console_link::Result<void> Host::OpenLink() {
  auto made = console_link::CreateLink();
  if (!made) return made.error();
  auto video = console_link::MapVideoMemory(made->host.video);
  if (!video) return video.error();
  link_ = *made;
  video_ = *video;
  keys_.emplace(link_.host.keys, link_.keysReadByHost, video_->keysHeld);
  // A backend starts out showing black.
  shownPicture_ = std::make_unique<console_link::Pixels>();
  video_->mode = console_link::DisplayMode::Text;
  return {};
}

int Host::CannotStart(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
  return StatusCode(ExitStatus::Failed);
}

int Host::Loop() {
  if (options_.timeout) wallDeadline_ = steady_clock::now() + *options_.timeout;
  while (!ended_) {
    Input input;
    input.room = keys_->Room();
    auto [output, errors] = held_.ReadEnds();
    std::array<int, 5> watch = {link_.host.control, SignalWakeFd(), output, errors, programExit_};
    static_assert(kExitWatched == std::tuple_size_v<decltype(watch)> - 1);
    backend_.Wait(watch, NextWake(), input);
    TakeHeldOutput(input, 2);
    if (input.suspend || TakeStopRequest()) StopForAWhile();

    if (int signal = CaughtSignal()) {
      EndRun(kSignalStatusBase + signal, std::string("stopped by signal ") + ::strsignal(signal));
      break;
    }
    if (input.interrupted) {
      EndRun(StatusCode(ExitStatus::Interrupted), "ended by Ctrl+C pressed twice");
      break;
    }
    if (input.quit) {
      EndRun(StatusCode(ExitStatus::Done), {});
      break;
    }
    TypeFromKeyboard(input.keys);
    if (wallDeadline_ && steady_clock::now() >= *wallDeadline_) {
      EndRun(StatusCode(ExitStatus::TimedOut), "the run timed out");
      break;
    }
    // A wait that ran to its deadline saw nothing on the control socket.
    bool early =
        unansweredStop_ && steady_clock::now() < unansweredStop_->answerBy && input.keys.empty();
    if (early && ControlReadable()) {
      // A program waiting for its answer sends nothing: it has gone, or broken the protocol.
      char byte;
      if (::recv(link_.host.control, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
        ProgramGone();
      else
        EndRun(StatusCode(ExitStatus::Failed),
               "the program sent a request before the last one was answered");
      break;
    }
    if (unansweredStop_) {
      bool waitsForKey = unansweredStop_->next == Next::AnswerAtKey ||
                         unansweredStop_->next == Next::AnswerAtKeyOrTick;
      bool keyArrived = waitsForKey && !input.keys.empty();
      // The answered program needs a moment for its next request: the next wait sees it.
      if (keyArrived || steady_clock::now() >= unansweredStop_->answerBy) AnswerStop();
    } else {
      HandleRequests();
    }
    // The wait watches the program's exit: one it saw no event on has not woken it.
    if (!ended_ && ((input.watchedReady >> kExitWatched) & 1) && ProgramExited()) {
      if (!unansweredStop_) HandleRequests();
      ProgramGone();
    }
    ShowIfChanged();
    if (unansweredStop_ && video_->changes.load(std::memory_order_acquire) == shownChanges_)
      backend_.ProgramWaits();
  }
  return Finish();
}

bool Host::ControlReadable() const {
  pollfd fd{link_.host.control, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

bool Host::ProgramExited() const {
  if (program_ <= 0 || programExit_ < 0) return false;
  pollfd fd{programExit_, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

Moment Host::NextWake() const {
  // A running program may draw at any time: look for changes once a frame.
  // One stopped at a request has drawn what it will until it is answered.
  Moment wake = steady_clock::now() + kFrame;
  if (unansweredStop_) {
    wake = unansweredStop_->answerBy;
    if (video_->changes.load(std::memory_order_acquire) != shownChanges_)
      wake = std::min(wake, lastShown_ + kFrame);
  }
  if (wallDeadline_) wake = std::min(wake, *wallDeadline_);
  return wake;
}

void Host::HandleRequests() {
  while (!unansweredStop_ && !ended_) {
    console_link::RequestMessage request;
    ssize_t got = console_link::RetryOnInterrupt(
        [&] { return ::recv(link_.host.control, &request, sizeof request, MSG_DONTWAIT); });
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      ProgramGone();
      return;
    }
    if (got != static_cast<ssize_t>(sizeof request)) {
      Answer({console_link::Status::IllegalFunctionCall});
      continue;
    }
    request.text.back() = '\0';
    request.sentence.back() = '\0';
    HandleRequest(request);
  }
}

void Host::HandleRequest(const console_link::RequestMessage& request) {
  using console_link::Request;
  switch (request.kind) {
    case Request::Attach:
      StopAt({StopKind::Attach});
      return;
    case Request::GraphicsMode:
      // A module after a hand-over finds the mode already on.
      if (video_->mode.load() != console_link::DisplayMode::Graphics &&
          !backend_.EnterGraphicsMode()) {
        Answer({console_link::Status::IllegalFunctionCall});
        return;
      }
      video_->mode = console_link::DisplayMode::Graphics;
      shownChanges_ = video_->changes.load() - 1;
      Answer();
      return;
    case Request::ReadClock: {
      DateAndTicks now = clock_.Now();
      console_link::Reply reply;
      reply.year = static_cast<std::uint16_t>(now.date.year);
      reply.month = static_cast<std::uint8_t>(now.date.month);
      reply.day = static_cast<std::uint8_t>(now.date.day);
      reply.ticks = now.ticks;
      Answer(reply);
      return;
    }
    case Request::Pause:
      StopAt({StopKind::Pause, request.value}, SentAt(request));
      return;
    case Request::Beep:
      backend_.Beep();
      Answer();
      return;
    case Request::Idle:
      keys_->ProgramIdles();
      StopAt(
          {.kind = StopKind::Idle, .wantsTick = request.value == console_link::kIdleForKeyOrTick},
          SentAt(request));
      return;
    case Request::End:
      programSentEnd_ = true;
      status_ = static_cast<int>(request.value);
      errorReport_ = request.text.data();
      errorSentence_ = request.sentence.data();
      StopAt({StopKind::End});
      return;
    case Request::UnreadKeys: {
      std::size_t count = std::min<std::size_t>(request.value, console_link::kKeyBlock);
      std::vector<console_link::KeyRecord> keys(count);
      std::memcpy(keys.data(), request.text.data(), count * sizeof(console_link::KeyRecord));
      keys_->PutBack(keys);
      Answer();
      return;
    }
  }
  Answer({console_link::Status::IllegalFunctionCall});
}

void Host::StopAt(Stop stop, Moment sentAt) {
  ShowIfChanged();
  // An idle program may have emptied the pipe: the director sees what waits beyond it.
  keys_->Flush();
  Decision decision = director_.OnStop(stop, *this);
  keys_->Flush();
  auto now = steady_clock::now();
  switch (decision.next) {
    case Next::AnswerNow:
      unansweredStop_ = UnansweredStop{stop, Next::AnswerNow, now};
      AnswerStop();
      return;
    case Next::AnswerWhenPauseIsOver:
      unansweredStop_ = UnansweredStop{stop, decision.next, clock_.AfterTicks(stop.ticks, sentAt)};
      return;
    case Next::AnswerAtKey:
      unansweredStop_ = UnansweredStop{stop, decision.next, kNever};
      return;
    case Next::AnswerAtKeyOrTick:
      unansweredStop_ = UnansweredStop{stop, decision.next, clock_.AfterTicks(1, sentAt)};
      return;
    case Next::EndRun:
      EndRun(StatusCode(decision.endStatus), decision.message);
      return;
  }
}

void Host::AnswerStop() {
  Stop answered = unansweredStop_->stop;
  unansweredStop_.reset();
  if (answered.kind == StopKind::Pause) clock_.Paused(answered.ticks);
  if (answered.kind == StopKind::Idle) keys_->IdleAnswered();
  Answer();
}

void Host::Answer(const console_link::Reply& reply) {
  if (::send(link_.host.control, &reply, sizeof reply, MSG_NOSIGNAL) < 0 && errno == EPIPE)
    ProgramGone();
}

void Host::ProgramGone() {
  if (ended_) return;
  EndedProgram ended = Reap(program_);
  program_ = -1;
  status_ = StatusOf(ended.waitStatus);
  // A program that crashed says nothing itself: the console says it.
  if (!programSentEnd_ && WIFSIGNALED(ended.waitStatus))
    errorSentence_ = CrashSentence(ended.name, WTERMSIG(ended.waitStatus));
  ended_ = true;
  // A program that died without its end request still ends the run at a stop
  // the script can see.
  if (!programSentEnd_) {
    Decision decision = director_.OnStop({StopKind::End}, *this);
    if (decision.next == Next::EndRun) {
      status_ = StatusCode(decision.endStatus);
      endReason_ = decision.message;
    }
  }
}

void Host::EndRun(int status, std::string reason) {
  if (program_ > 0) {
    ::kill(-program_, SIGKILL);
    console_link::RetryOnInterrupt([&] { return ::waitpid(program_, nullptr, 0); });
    program_ = -1;
  }
  status_ = status;
  endReason_ = std::move(reason);
  ended_ = true;
}

// The whole run stops, with the display put back for the shell, and goes on
// where it was once the shell continues the console.
void Host::StopForAWhile() {
  backend_.SuspendDisplay();
  if (program_ > 0) ::kill(-program_, SIGSTOP);
  StopThisProcess();
  if (program_ > 0) ::kill(-program_, SIGCONT);
  backend_.ResumeDisplay();
}

// The held streams are read only when the wait saw them readable or closed, at
// `first` and the next of what it watched: a read that cannot succeed is not tried.
void Host::TakeHeldOutput(const Input& input, std::size_t first) {
  if ((input.watchedReady >> first) & 0b11) held_.Take();
}

void Host::ShowIfChanged() {
  if (video_->mode.load() != console_link::DisplayMode::Graphics) return;
  std::uint32_t changes = video_->changes.load(std::memory_order_acquire);
  if (changes == shownChanges_) return;
  // At most once a frame; NextWake comes back for what this leaves unshown.
  auto now = steady_clock::now();
  if (now < lastShown_ + kFrame) return;
  shownChanges_ = changes;
  // A picture like the one shown sends nothing, and starts no frame that would
  // hold back the drawing that follows.
  if (*shownPicture_ == video_->pixels) return;
  *shownPicture_ = video_->pixels;
  lastShown_ = now;
  backend_.Show(*shownPicture_);
}

// The last picture, the report on it and the sentence stay in view until a key,
// the user closing, a signal or the run's timeout.
void Host::KeepFailureInView() {
  if (!endReason_.empty()) return;
  if (errorReport_.empty() && errorSentence_.empty()) return;
  if (video_->mode.load() == console_link::DisplayMode::Graphics) backend_.Show(video_->pixels);
  if (!backend_.ShowFailure(errorSentence_.empty() ? kNoSentence : errorSentence_)) return;
  while (true) {
    Input input;
    input.room = 1;
    auto [output, errors] = held_.ReadEnds();
    std::array<int, 3> watch = {SignalWakeFd(), output, errors};
    backend_.Wait(watch, wallDeadline_.value_or(kNever), input);
    TakeHeldOutput(input, 1);
    if (input.suspend || TakeStopRequest()) StopForAWhile();
    if (int signal = CaughtSignal()) {
      status_ = kSignalStatusBase + signal;
      return;
    }
    if (input.interrupted) status_ = StatusCode(ExitStatus::Interrupted);
    if (input.quit || input.interrupted || !input.keys.empty()) return;
    if (wallDeadline_ && steady_clock::now() >= *wallDeadline_) return;
  }
}

int Host::Finish() {
  KeepFailureInView();
  backend_.RestoreDisplay();
  held_.Take();
  // A run ended by a signal ends at once, even on a terminal that stopped reading.
  LastOutput out(CaughtSignal() ? kLastOutputStallAfterSignal : kLastOutputStall);
  out.Write(STDOUT_FILENO, held_.Output().Text());
  out.Write(STDERR_FILENO, held_.Errors().Text());
  if (!errorReport_.empty()) out.Write(STDERR_FILENO, errorReport_ + "\n");
  if (!errorReport_.empty() || !errorSentence_.empty())
    out.Write(STDERR_FILENO,
              std::string(errorSentence_.empty() ? kNoSentence : errorSentence_) + "\n");
  // Under the running command's name: "lessons" where that command started the console.
  if (!endReason_.empty())
    out.Write(STDERR_FILENO, std::string(program_invocation_short_name) + ": " + endReason_ + "\n");
  return status_;
}

void Host::Type(console_link::KeyRecord key) {
  keys_->Add(key);
}

void Host::TypeFromKeyboard(std::span<const console_link::KeyRecord> keys) {
  if (keys.empty()) return;
  bool dropped = false;
  for (console_link::KeyRecord key : keys) dropped |= !keys_->AddFromKeyboard(key);
  keys_->Flush();
  // A full type-ahead drops the key, and says so as a PC does.
  if (dropped) backend_.Beep();
}

std::size_t Host::KeysWaiting() const {
  return keys_->Waiting();
}

}  // namespace console::host
