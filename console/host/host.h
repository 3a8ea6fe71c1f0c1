#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "console/host/backend.h"
#include "console/host/capture.h"
#include "console/host/clock.h"
#include "console/host/director.h"
#include "console/host/key_queue.h"
#include "console_link/link.h"

// The console host: one process for the whole run. It starts the first program
// on a new link, answers its requests, keeps the screen, the type-ahead and the
// clock across hand-overs, and restores the display when the last program ends.
namespace console::host {

struct HostOptions {
  std::optional<std::chrono::seconds> timeout;  // of the whole run, in wall time
};

// Where a signal ended the run, ends the process with that signal, as a
// shell expects of a program it killed; call it once the display is restored.
void DieOfCaughtSignal();

class Host : private StoppedProgram {
 public:
  Host(Backend& backend, Clock& clock, Director& director, HostOptions options)
      : backend_(backend), clock_(clock), director_(director), options_(options) {}
  ~Host() override;

  // Runs the program file `argv[0]` under the console; returns the run's exit status.
  int RunProgram(char** argv);

  // Forks this process: returns in the child, which goes on as the program with
  // its link in the environment, while the parent hosts it and exits with its status.
  void HostThisProcess();

 private:
  enum class Child { Exec, Return };
  struct Pending {
    Stop stop;
    Next next;
    std::chrono::steady_clock::time_point deadline;
  };

  // False in the parent; in the child, true after setting up the link (Child::Return).
  bool Fork(Child child, char** argv, int& status);
  int Loop();
  void HandleRequests();
  void Handle(const console_link::RequestMessage& request);
  // `sentAt`: when the program sent the request, from which its ticks count.
  void StopAt(Stop stop, Moment sentAt = std::chrono::steady_clock::now());
  void Answer(const console_link::Reply& reply = {});
  void AnswerPending();
  void EndRun(int status, std::string message);
  void ProgramGone();
  void ShowIfChanged();
  Moment NextWake() const;
  bool ControlReadable() const;
  void HoldFailure();
  int Finish();
  void TakeHeldOutput();

  // StoppedProgram, for the director.
  void Type(console_link::KeyRecord key) override;
  void TypeFromKeyboard(std::span<const console_link::KeyRecord> keys);
  std::size_t KeysWaiting() const override;
  const console_link::Pixels& Picture() const override { return video_->pixels; }

  Backend& backend_;
  Clock& clock_;
  Director& director_;
  HostOptions options_;
  console_link::NewLink link_;
  console_link::VideoMemory* video_ = nullptr;
  std::optional<KeyQueue> keys_;
  pid_t child_ = -1;
  // Programs' output, held back while the backend owns the terminal: the pipe
  // each standard stream writes to, and what came through it.
  struct Held {
    int read = -1;
    int write = -1;
    Capture capture;
  };
  std::array<Held, 2> held_;  // standard output, standard error
  std::optional<Pending> pending_;
  bool ended_ = false;
  bool programEnded_ = false;  // it sent its end request
  int status_ = 0;
  std::string report_;    // the program's error report
  std::string sentence_;  // what the report means, in plain words
  std::string message_;   // the console's own reason for ending the run
  std::uint32_t shownChanges_ = 0;
  std::unique_ptr<console_link::Pixels> shownPicture_;  // what the backend shows
  std::chrono::steady_clock::time_point lastShown_{};
  std::optional<std::chrono::steady_clock::time_point> wallDeadline_;
};

}  // namespace console::host
