#include "console/host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "console/host/close_if_open.h"
#include "console/host/fatal_signals.h"

namespace console::host {
namespace {

constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT};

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

}  // namespace

void CatchRunSignals() {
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

void ReleaseRunSignals() {
  for (int signal : kTerminatingSignals) ::signal(signal, SIG_DFL);
  for (int signal : kFatalSignals) ::signal(signal, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  CloseIfOpen(signalPipe[0]);
  CloseIfOpen(signalPipe[1]);
}

void EndOnFatalSignal(pid_t group) {
  programGroup = group;
}

int CaughtSignal() {
  return caughtSignal;
}

int SignalWakeFd() {
  return signalPipe[0];
}

}  // namespace console::host
