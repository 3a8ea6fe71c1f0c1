#pragma once

#include <cstddef>
#include <optional>

#include "console/headless/script.h"
#include "console/host/director.h"

namespace console {

// Runs the script while the program is stopped: each wait line lets the program
// go on until a stop it names.
class ScriptDirector : public Director {
 public:
  ScriptDirector(Script script, VirtualClock& clock) : script_(std::move(script)), clock_(clock) {}
  Decision OnStop(const Stop& stop, Console& console) override;

 private:
  bool Satisfies(WaitFor wait, const Stop& stop, const Console& console) const;
  // Lets the program go on to its next stop, or ends a run that cannot go on.
  Decision Proceed(const Stop& stop, const Console& console) const;

  Script script_;
  VirtualClock& clock_;
  std::size_t next_ = 0;
  std::optional<WaitFor> waiting_;
  int waitingLine_ = 0;
};

}  // namespace console
