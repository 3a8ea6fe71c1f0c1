#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/web/run_state.h"
#include "console/web/teacher_where.h"

namespace console::web {

// One run as the teacher's pages show it.
struct ClassRun {
  int number = 0;                   // the run's host process, as the log names it
  const RunState* state = nullptr;  // what the run sent last
  Where where = Where::Starting;
  bool lost = false;   // its page's connection is lost
  std::string ending;  // how it ended, once it has: its page's sentence
  std::function<std::optional<std::string>()> name;  // the name the student typed
  std::function<void(bool)> tell;  // tells its student's page whether it can be seen
};

// A teacher's page, as the runs' changes are told to it.
class ClassWatcher {
 public:
  virtual ~ClassWatcher() = default;
  // The run's picture or place has changed.
  virtual void Changed(int number) = 0;
  // The run has ended: its last picture and its end go out at once.
  virtual void Ended(const ClassRun& run) = 0;
};

}  // namespace console::web
