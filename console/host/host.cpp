#include "console/host/host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/host/fatal_signals.h"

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
// Every other signal whose default action ends the process: the run ends in
// order and the display is restored before the console dies of it.
constexpr int kTerminatingSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,
                                       SIGUSR2,   SIGALRM, SIGIO,   SIGPWR,  SIGSTKFLT,
                                       SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

// The signal handlers note the signal, and wake the loop through the pipe.
volatile std::sig_atomic_t caughtSignal = 0;
int signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
  caughtSignal = signal;
  char wake = 0;
  [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &wake, 1);
}

// The program's process group, for a fatal signal to end before the host dies of it.
volatile std::sig_atomic_t programGroup = 0;

void OnFatalSignal(int signal) {
  if (programGroup > 0) ::kill(-programGroup, SIGKILL);
  // The handler was reset to the default action: the host dies of the same signal.
  ::raise(signal);
}

void CatchSignals() {
  if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  for (int signal : kTerminatingSignals) ::sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  ::sigemptyset(&fatal.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &fatal, nullptr);
}

void DefaultSignals() {
  for (int signal : kTerminatingSignals) ::signal(signal, SIG_DFL);
  for (int signal : kFatalSignals) ::signal(signal, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
}

void Inherit(int fd) {
  ::fcntl(fd, F_SETFD, 0);
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Writes to a standard stream that may be a terminal that stopped reading: it
// waits at most `stall` for the stream to take more, and once one has stalled,
// writes nothing more, so the end of a run never hangs on its last output.
class LastOutput {
 public:
  explicit LastOutput(std::chrono::milliseconds stall) : stall_(stall) {}
  void Write(int fd, std::string_view bytes);

 private:
  std::chrono::milliseconds stall_;
  bool stalled_ = false;
};

void LastOutput::Write(int fd, std::string_view bytes) {
  if (stalled_ || bytes.empty()) return;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    pollfd ready{fd, POLLOUT, 0};
    if (wrote < 0 && errno == EAGAIN && ::poll(&ready, 1, static_cast<int>(stall_.count())) > 0)
      continue;
    stalled_ = wrote < 0 && errno == EAGAIN;
    break;
  }
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
}

// When the program sent the request, by its own word, but never later than
// now nor earlier than the host can have been held up; now where it says nothing.
Moment SentAt(const console_link::RequestMessage& request) {
  auto now = steady_clock::now();
  if (request.sentAt == 0) return now;
  Moment sent{std::chrono::nanoseconds(request.sentAt)};
  return std::clamp(sent, now - 100ms, now);
}

// The name the program runs under, after any hand-over; read before it is reaped.
std::string ProgramName(pid_t program) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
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

// "The lesson program QUESTRAL.KVX stopped unexpectedly (segmentation fault)."
std::string CrashSentence(const std::string& program, int signal) {
  std::string cause = ::strsignal(signal);
  if (!cause.empty()) cause.front() = static_cast<char>(std::tolower(cause.front()));
  return "The lesson program " + (program.empty() ? "" : program + " ") + "stopped unexpectedly (" +
         cause + ").";
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return kSignalStatusBase + WTERMSIG(waitStatus);
  return 255;
}

}  // namespace

void DieOfCaughtSignal() {
  const int signal = caughtSignal;
  if (signal == 0) return;
  std::fflush(nullptr);
  // The run ended in order: a core of the console would show nothing.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::signal(signal, SIG_DFL);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

Host::~Host() {
  if (video_ != nullptr) ::munmap(video_, sizeof(console_link::VideoMemory));
  for (int* fd : {&link_.host.video, &link_.host.keys, &link_.host.control, &link_.keysReadByHost,
                  &held_[0].read, &held_[0].write, &held_[1].read, &held_[1].write})
    CloseIfOpen(*fd);
}

int Host::RunProgram(char** argv) {
  int status = 0;
  Fork(Child::Exec, argv, status);
  return status;
}

void Host::HostThisProcess() {
  int status = 0;
  if (Fork(Child::Return, nullptr, status)) return;
  std::exit(status);
}

bool Host::Fork(Child child, char** argv, int& status) {
  auto made = console_link::CreateLink();
  auto video = made ? console_link::MapVideoMemory(made->host.video) : made.error();
  if (!video) {
    std::fprintf(stderr, "console: cannot set up the console link: %s\n",
                 std::strerror(video.error().number));
    status = StatusCode(ExitStatus::Failed);
    return false;
  }
  link_ = *made;
  video_ = *video;
  keys_.emplace(link_.host.keys, link_.keysReadByHost, video_->keysHeld);
  // A backend starts out showing black.
  shownPicture_ = std::make_unique<console_link::Pixels>();
  video_->mode = console_link::DisplayMode::Text;
  if (backend_.OwnsTerminal()) {
    for (Held& held : held_) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) continue;
      held.read = ends[0];
      held.write = ends[1];
      ::fcntl(held.read, F_SETFL, O_NONBLOCK);
    }
  }
  CatchSignals();
  std::fflush(nullptr);
  pid_t host = ::getpid();
  child_ = ::fork();
  if (child_ < 0) {
    std::fprintf(stderr, "console: cannot start the program: %s\n", std::strerror(errno));
    status = StatusCode(ExitStatus::Failed);
    return false;
  }
  if (child_ == 0) {
    // Its own process group, so ending the run also ends anything the program started;
    // and it dies with the host, however the host ends.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != host) std::_Exit(1);
    DefaultSignals();
    CloseIfOpen(signalPipe[0]);
    CloseIfOpen(signalPipe[1]);
    for (int fd : {link_.program.video, link_.program.keys, link_.program.control}) Inherit(fd);
    for (int* fd :
         {&link_.host.video, &link_.host.keys, &link_.host.control, &link_.keysReadByHost})
      CloseIfOpen(*fd);
    if (held_[0].write >= 0) ::dup2(held_[0].write, STDOUT_FILENO);
    if (held_[1].write >= 0) ::dup2(held_[1].write, STDERR_FILENO);
    for (Held& held : held_) {
      CloseIfOpen(held.read);
      CloseIfOpen(held.write);
    }
    ::setenv(console_link::kEnvironmentVariable, console_link::Encode(link_.program).c_str(), 1);
    if (child == Child::Return) return true;
    ::execvp(argv[0], argv);
    int execError = errno;
    std::fprintf(stderr, "console: cannot run %s: %s\n", argv[0], std::strerror(execError));
    std::_Exit(StatusCode(ExecFailureStatus(execError)));
  }
  ::setpgid(child_, child_);
  programGroup = child_;
  for (Held& held : held_) CloseIfOpen(held.write);
  for (int* fd : {&link_.program.video, &link_.program.keys, &link_.program.control})
    CloseIfOpen(*fd);
  status = Loop();
  return false;
}

int Host::Loop() {
  if (options_.timeout) wallDeadline_ = steady_clock::now() + *options_.timeout;
  while (!ended_) {
    Input input;
    input.room = keys_->Room();
    std::array<int, 4> watch = {link_.host.control, signalPipe[0], held_[0].read, held_[1].read};
    backend_.Wait(watch, NextWake(), input);
    TakeHeldOutput();

    if (int signal = caughtSignal) {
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
    bool early = pending_ && steady_clock::now() < pending_->deadline && input.keys.empty();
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
    if (pending_) {
      bool waitsForKey =
          pending_->next == Next::AnswerAtKey || pending_->next == Next::AnswerAtKeyOrTick;
      bool keyArrived = waitsForKey && !input.keys.empty();
      // The answered program needs a moment for its next request: the next wait sees it.
      if (keyArrived || steady_clock::now() >= pending_->deadline) AnswerPending();
    } else {
      HandleRequests();
    }
    ShowIfChanged();
  }
  return Finish();
}

bool Host::ControlReadable() const {
  pollfd fd{link_.host.control, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

Moment Host::NextWake() const {
  // A running program may draw at any time: look for changes once a frame.
  // One stopped at a request has drawn what it will until it is answered.
  Moment wake = steady_clock::now() + kFrame;
  if (pending_) {
    wake = pending_->deadline;
    if (video_->changes.load(std::memory_order_acquire) != shownChanges_)
      wake = std::min(wake, lastShown_ + kFrame);
  }
  if (wallDeadline_) wake = std::min(wake, *wallDeadline_);
  return wake;
}

void Host::HandleRequests() {
  while (!pending_ && !ended_) {
    console_link::RequestMessage request;
    ssize_t got = ::recv(link_.host.control, &request, sizeof request, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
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
    Handle(request);
  }
}

void Host::Handle(const console_link::RequestMessage& request) {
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
      StopAt(
          {.kind = StopKind::Idle, .wantsTick = request.value == console_link::kIdleForKeyOrTick},
          SentAt(request));
      return;
    case Request::End:
      programEnded_ = true;
      status_ = static_cast<int>(request.value);
      report_ = request.text.data();
      sentence_ = request.sentence.data();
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
      pending_ = Pending{stop, Next::AnswerNow, now};
      AnswerPending();
      return;
    case Next::AnswerWhenPauseIsOver:
      pending_ = Pending{stop, decision.next, clock_.AfterTicks(stop.ticks, sentAt)};
      return;
    case Next::AnswerAtKey:
      pending_ = Pending{stop, decision.next, kNever};
      return;
    case Next::AnswerAtKeyOrTick:
      pending_ = Pending{stop, decision.next, clock_.AfterTicks(1, sentAt)};
      return;
    case Next::EndRun:
      EndRun(StatusCode(decision.endStatus), decision.message);
      return;
  }
}

void Host::AnswerPending() {
  Pending pending = *pending_;
  pending_.reset();
  if (pending.stop.kind == StopKind::Pause) clock_.Paused(pending.stop.ticks);
  Answer();
}

void Host::Answer(const console_link::Reply& reply) {
  if (::send(link_.host.control, &reply, sizeof reply, MSG_NOSIGNAL) < 0 && errno == EPIPE)
    ProgramGone();
}

void Host::ProgramGone() {
  if (ended_) return;
  const std::string program = ProgramName(child_);
  int waitStatus = 0;
  while (::waitpid(child_, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  status_ = StatusOf(waitStatus);
  // A program that crashed says nothing itself: the console says it.
  if (!programEnded_ && WIFSIGNALED(waitStatus))
    sentence_ = CrashSentence(program, WTERMSIG(waitStatus));
  ended_ = true;
  // A program that died without its end request still ends the run at a stop
  // the script can see.
  if (!programEnded_) {
    Decision decision = director_.OnStop({StopKind::End}, *this);
    if (decision.next == Next::EndRun) {
      status_ = StatusCode(decision.endStatus);
      message_ = decision.message;
    }
  }
}

void Host::EndRun(int status, std::string message) {
  if (child_ > 0) {
    ::kill(-child_, SIGKILL);
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  status_ = status;
  message_ = std::move(message);
  ended_ = true;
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
void Host::HoldFailure() {
  if ((report_.empty() && (sentence_.empty() || backend_.TellsOfCrashes())) || !message_.empty())
    return;
  if (video_->mode.load() == console_link::DisplayMode::Graphics) backend_.Show(video_->pixels);
  if (!backend_.ShowFailure(sentence_.empty() ? kNoSentence : sentence_)) return;
  while (true) {
    Input input;
    input.room = 1;
    std::array<int, 3> watch = {signalPipe[0], held_[0].read, held_[1].read};
    backend_.Wait(watch, wallDeadline_.value_or(kNever), input);
    TakeHeldOutput();
    if (int signal = caughtSignal) {
      status_ = 128 + signal;
      return;
    }
    if (input.interrupted) status_ = StatusCode(ExitStatus::Interrupted);
    if (input.quit || input.interrupted || !input.keys.empty()) return;
    if (wallDeadline_ && steady_clock::now() >= *wallDeadline_) return;
  }
}

int Host::Finish() {
  HoldFailure();
  backend_.RestoreDisplay();
  TakeHeldOutput();
  // A run ended by a signal ends at once, even on a terminal that stopped reading.
  LastOutput out(caughtSignal ? kLastOutputStallAfterSignal : kLastOutputStall);
  out.Write(STDOUT_FILENO, held_[0].capture.Text());
  out.Write(STDERR_FILENO, held_[1].capture.Text());
  if (!report_.empty()) out.Write(STDERR_FILENO, report_ + "\n");
  if (!report_.empty() || !sentence_.empty())
    out.Write(STDERR_FILENO, std::string(sentence_.empty() ? kNoSentence : sentence_) + "\n");
  if (!message_.empty()) out.Write(STDERR_FILENO, "console: " + message_ + "\n");
  return status_;
}

void Host::TakeHeldOutput() {
  // A bounded number of reads, so a program that writes without end cannot hold the host.
  constexpr int kReadsAtOnce = 16;
  std::array<char, 65536> buffer;
  for (Held& held : held_) {
    for (int reads = 0; held.read >= 0 && reads < kReadsAtOnce; ++reads) {
      ssize_t got = ::read(held.read, buffer.data(), buffer.size());
      if (got > 0) {
        held.capture.Add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got == 0 || errno != EAGAIN) CloseIfOpen(held.read);
      break;
    }
  }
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
