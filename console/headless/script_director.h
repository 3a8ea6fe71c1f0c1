#pragma once

#include <cstddef>
#include <optional>

#include "console/headless/script.h"
#include "console/host/director.h"

namespace console::headless {

// Runs the script while the program is stopped: each wait line lets the program
// go on until a stop it names.
class ScriptDirector : public host::Director {
 public:
  ScriptDirector(Script script, host::VirtualClock& clock)
      : script_(std::move(script)), clock_(clock) {}
  host::Decision OnStop(const host::Stop& stop, host::StoppedProgram& console) override;

 private:
  bool Satisfies(WaitFor wait, const host::Stop& stop, const host::StoppedProgram& console) const;
  // Lets the program go on to its next stop, or ends a run that cannot go on.
  host::Decision Proceed(const host::Stop& stop, const host::StoppedProgram& console) const;

  Script script_;
  host::VirtualClock& clock_;
  std::size_t next_ = 0;
  std::optional<WaitFor> waiting_;
  int waitingLine_ = 0;
};

}  // namespace console::headless
