#include "console/host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "console/host/close_if_open.h"
#include "console/host/fatal_signals.h"

namespace console::host {
namespace {

// Every signal other than the fatal ones whose default action ends the
// process: the run ends in order and the display is restored before the
// console dies of it.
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

// The default action back for `signal`, and the signal let through.
void ToDefaultAction(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// The stop signals are noted apart: they stop the run for a while and end nothing.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
volatile std::sig_atomic_t stopAsked = 0;

void CatchStopSignals();

void OnStopSignal(int signal, siginfo_t* info, void*) {
  // The terminal's own SIGTTIN or SIGTTOU, to a console in the background that
  // touched it: the terminal is not the console's to put back, so it stops at
  // once, as by default, and the call it was in goes on once it is continued.
  if (signal != SIGTSTP && info->si_code == SI_KERNEL) {
    ToDefaultAction(signal);
    ::raise(signal);
    CatchStopSignals();
    return;
  }
  stopAsked = 1;
  char wake = 0;
  [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &wake, 1);
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_sigaction = OnStopSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

// The program's process group, for a fatal signal to end before the host dies of it.
volatile std::sig_atomic_t programGroup = 0;

void OnFatalSignal(int signal) {
  if (programGroup > 0) ::kill(-programGroup, SIGKILL);
  // The handler was reset to the default action: the host dies of the same signal.
  ::raise(signal);
}

}  // namespace

void CatchRunSignals() {
  if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  for (int signal : kTerminatingSignals) ::sigaction(signal, &action, nullptr);
  CatchStopSignals();
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  ::sigemptyset(&fatal.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &fatal, nullptr);
}

void ReleaseRunSignals() {
  for (int signal : kTerminatingSignals) ::signal(signal, SIG_DFL);
  for (int signal : kFatalSignals) ::signal(signal, SIG_DFL);
  for (int signal : kStopSignals) ::signal(signal, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  CloseIfOpen(signalPipe[0]);
  CloseIfOpen(signalPipe[1]);
}

void EndOnFatalSignal(pid_t group) {
  programGroup = group;
}

FatalSignalsHeldBack::FatalSignalsHeldBack() {
  sigset_t fatal;
  ::sigemptyset(&fatal);
  for (int signal : kFatalSignals) ::sigaddset(&fatal, signal);
  ::pthread_sigmask(SIG_BLOCK, &fatal, &previous_);
}

FatalSignalsHeldBack::~FatalSignalsHeldBack() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int CaughtSignal() {
  return caughtSignal;
}

bool TakeStopRequest() {
  if (!stopAsked) return false;
  stopAsked = 0;
  // The wake pipe is emptied: every other signal ends the run, and stays noted.
  char bytes[64];
  while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  return true;
}

void StopThisProcess() {
  ToDefaultAction(SIGTSTP);
  // The whole job stops, as the terminal's own Ctrl+Z would stop it: a script
  // that started the console waits with it.
  ::kill(0, SIGTSTP);
  CatchStopSignals();
}

void DieOfCaughtSignal() {
  const int signal = caughtSignal;
  if (signal == 0) return;
  std::fflush(nullptr);
  // The run ended in order: a core of the console would show nothing.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ToDefaultAction(signal);
  ::raise(signal);
}

int SignalWakeFd() {
  return signalPipe[0];
}

}  // namespace console::host
