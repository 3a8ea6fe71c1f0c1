/*
 * Carries a program's output through one pipe per stream into captures the host keeps. The pipes
 * must exist before the fork, after which each process closes the ends it does not use. An end at
 * -1 is skipped throughout.
 */
#include "console/host/held_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "console/host/close_if_open.h"
#include "console_link/retry.h"

namespace console::host {

HeldOutput::~HeldOutput() {
  for (HeldStream* held : {&output_, &errors_}) {
    CloseIfOpen(held->readEnd);
    CloseIfOpen(held->writeEnd);
  }
}

void HeldOutput::Open() {
  for (HeldStream* held : {&output_, &errors_}) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) continue;
    held->readEnd = ends[0];
    held->writeEnd = ends[1];
    ::fcntl(held->readEnd, F_SETFL, O_NONBLOCK);
  }
}

void HeldOutput::ConnectProgram() {
  // The copies dup2 makes lack close-on-exec, so they stay open across exec.
  if (output_.writeEnd >= 0) ::dup2(output_.writeEnd, STDOUT_FILENO);
  if (errors_.writeEnd >= 0) ::dup2(errors_.writeEnd, STDERR_FILENO);
  for (HeldStream* held : {&output_, &errors_}) {
    CloseIfOpen(held->readEnd);
    CloseIfOpen(held->writeEnd);
  }
}

void HeldOutput::CloseProgramEnds() {
  // While the host itself holds a write end, its reads can never reach end of file.
  CloseIfOpen(output_.writeEnd);
  CloseIfOpen(errors_.writeEnd);
}

void HeldOutput::Take() {
  // A bounded number of reads, so a program that writes without end cannot hold the host.
  constexpr int kReadsAtOnce = 16;
  std::array<char, 65536> buffer;
  for (HeldStream* held : {&output_, &errors_}) {
    for (int reads = 0; held->readEnd >= 0 && reads < kReadsAtOnce; ++reads) {
      ssize_t got = console_link::RetryOnInterrupt(
          [&] { return ::read(held->readEnd, buffer.data(), buffer.size()); });
      if (got > 0) {
        held->captured.Add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        continue;
      }
      // Zero means the last writer has closed; EAGAIN means empty for now, so that end stays open.
      if (got == 0 || errno != EAGAIN) CloseIfOpen(held->readEnd);
      break;
    }
  }
}

}  // namespace console::host
