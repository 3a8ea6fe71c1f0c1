#pragma once

#include <sys/types.h>

#include <string>

// The end of a program the host ran: its status, and what to say where it
// died of a signal without a word of its own.
namespace console::host {

struct EndedProgram {
  int waitStatus = 0;  // as waitpid reports it
  std::string name;    // the name it ran under, after any hand-over; empty where unknown
};

// Waits for the program's process to end, and reaps it.
EndedProgram Reap(pid_t program);

// "The lesson program QUESTRAL.KVX stopped unexpectedly (segmentation fault)."
std::string CrashSentence(const std::string& program, int signal);

}  // namespace console::host
