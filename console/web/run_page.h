#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/web/end_message.h"

namespace console::web {

class Run;
class RunState;

// A page's connection, as the run it shows sees it.
class RunPage {
 public:
  virtual ~RunPage() = default;
  // The run this page now shows: its whole picture goes out, over black, and its whole text.
  virtual void Attach(std::shared_ptr<Run> run, std::string_view secret, RunState& state) = 0;
  // Another page has taken the run over.
  virtual void Detach() = 0;
  virtual void End(EndReason reason, int status, std::string_view failure) = 0;
  virtual void Beep() = 0;
  // Tells the page the last key number its run has taken.
  virtual void Taken(std::uint32_t number) = 0;
  virtual void QueuePicture() = 0;
  virtual void QueueText() = 0;
  // Tells the page whether a teacher's page is open, for it to say so.
  virtual void Watched(bool watched) = 0;
  // Where the page connects from.
  virtual const std::string& Address() const = 0;
  // Whether its connection is still open.
  virtual bool Open() const = 0;
  // The run it asked for with `secret` could not be given it: none has that
  // secret, or that run is ending.
  virtual void NotResumed(std::string secret) = 0;
};

}  // namespace console::web
