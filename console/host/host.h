#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "console/host/backend.h"
#include "console/host/clock.h"
#include "console/host/director.h"
#include "console/host/held_output.h"
#include "console/host/key_queue.h"
#include "console/host/program_start.h"
#include "console_link/link.h"
#include "console_link/system_error.h"

// The console host: one process for the whole run. It starts the first program
// on a new link, answers its requests, keeps the screen, the type-ahead and the
// clock across hand-overs, and restores the display when the last program ends.
namespace console::host {

struct HostOptions {
  std::optional<std::chrono::seconds> timeout{};  // of the whole run, in wall time
  // Called in the program's process just before the program file is run, to
  // restrict what it may reach.
  std::function<void()> beforeProgram{};
};

class Host : private StoppedProgram {
 public:
  Host(Backend& backend, Clock& clock, Director& director, HostOptions options)
      : backend_(backend), clock_(clock), director_(director), options_(std::move(options)) {}
  ~Host() override;

  // Runs the program file `argv[0]` under the console; returns the run's exit status.
  int RunProgram(char** argv);

  // Forks this process: returns in the child, which goes on as the program with
  // its link in the environment, while the parent hosts it and exits with its status.
  void HostThisProcess();

 private:
  // A stop the program waits at for its answer, and when that answer is due.
  struct UnansweredStop {
    Stop stop;
    Next next;
    std::chrono::steady_clock::time_point answerBy;
  };

  // Sets up the link and forks the program's process; where it cannot, the line that says why.
  console_link::Result<Forked, std::string> Start();
  console_link::Result<void> OpenLink();
  int CannotStart(const std::string& why);
  // The request loop, until the run ends; returns the run's exit status.
  int Loop();
  void HandleRequests();
  void HandleRequest(const console_link::RequestMessage& request);
  // `sentAt`: when the program sent the request, from which its ticks count.
  void StopAt(Stop stop, Moment sentAt = std::chrono::steady_clock::now());
  void Answer(const console_link::Reply& reply = {});
  void AnswerStop();
  void EndRun(int status, std::string reason);
  void ProgramGone();
  void StopForAWhile();
  void TakeHeldOutput(const Input& input, std::size_t first);
  void ShowIfChanged();
  Moment NextWake() const;
  bool ControlReadable() const;
  bool ProgramExited() const;
  void KeepFailureInView();
  int Finish();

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
  pid_t program_ = -1;
  // Readable once the program has exited, though what it started may hold its link open.
  int programExit_ = -1;
  HeldOutput held_;
  std::optional<UnansweredStop> unansweredStop_;
  bool ended_ = false;
  bool programSentEnd_ = false;
  int status_ = 0;
  std::string errorReport_;    // the program's, from its end request
  std::string errorSentence_;  // what the report means, in plain words
  std::string endReason_;      // the console's own, for ending the run
  std::uint32_t shownChanges_ = 0;
  std::unique_ptr<console_link::Pixels> shownPicture_;  // what the backend shows
  std::chrono::steady_clock::time_point lastShown_{};
  std::optional<std::chrono::steady_clock::time_point> wallDeadline_;
};

}  // namespace console::host
