#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/host/poll_until.h"
#include "console_link/protocol.h"
#include "console_link/system_error.h"

// What the console host needs from a display and keyboard: a desktop window,
// the terminal, or nothing at all (headless).
namespace console::host {

// What a backend that waits for the user adds to the sentence about a failure.
inline constexpr std::string_view kPressKeyToClose = "Press a key to close.";

struct Input {
  // The host takes this many keys now. A backend that can leave keys unread
  // where they come from leaves the rest there; the host drops the others.
  std::size_t room = 0;
  std::vector<console_link::KeyRecord> keys;  // in the order typed
  bool quit = false;         // the user closed the window or the terminal went away
  bool interrupted = false;  // the user asked to end the run at once
  bool suspend = false;      // the user asked to stop the console for a while (Ctrl+Z)
  // Bit i: the wait saw an event on watch[i]. A backend that cannot tell leaves every bit set.
  std::uint32_t watchedReady = ~std::uint32_t{0};
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Switches to the 320 x 200 four-colour display. False where this backend cannot show it.
  virtual bool EnterGraphicsMode() = 0;
  // Puts the display back as it was found at start. Safe to call more than once,
  // and without EnterGraphicsMode before it.
  virtual void RestoreDisplay() = 0;
  // Before the console stops at the user's word: the display as it was found,
  // for the shell, until ResumeDisplay.
  virtual void SuspendDisplay() {}
  // Once the console goes on: the lesson screen again, drawn afresh.
  virtual void ResumeDisplay() {}
  // Shows a new picture. Called only in graphics mode, at most once per display frame.
  virtual void Show(const console_link::Pixels& pixels) = 0;
  // The program waits at a request with all it drew shown: the picture stays as
  // it is until the request is answered.
  virtual void ProgramWaits() {}
  virtual void Beep() = 0;
  // Waits until one of `watch` is readable, `deadline` passes, or the user does
  // something; adds what the user did to `input`.
  virtual void Wait(std::span<const int> watch, Moment deadline, Input& input) = 0;
  // Keeps the last picture in view with the console's own line about a failure
  // at the bottom, until the next Wait sees a key or the user closing. False
  // where nobody would see it: the run then ends at once.
  virtual bool ShowFailure(std::string_view /*sentence*/) { return false; }
  // True when programs' stdout and stderr must be held back until the display
  // is restored, because the backend draws on the terminal.
  virtual bool OwnsTerminal() const { return false; }
};

// A backend, or why it cannot run here.
using BackendResult = console_link::Result<std::unique_ptr<Backend>, std::string>;

}  // namespace console::host
