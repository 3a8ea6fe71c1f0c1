#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "console/common/screen_text.h"
#include "console/web/channel.h"
#include "console/web/teacher_where.h"

namespace console::web {

// What the teacher's pages see of one run, copied there by the run on its own
// loop and read on the teacher's: the picture and text only while a teacher's
// page is open, so that no run pays for them otherwise.
struct ClassView {
  std::mutex lock;
  PackedPicture picture{};
  common::ScreenLines text;
  Where where = Where::Starting;
  std::optional<std::string> name;  // the name the student typed, once known
  // A change is on its way to the teacher's pages: others join it.
  std::atomic<bool> told = false;
};

// One run as the teacher's pages show it.
struct ClassRun {
  int number = 0;  // the run's host process, as the log names it
  std::shared_ptr<ClassView> view;
  bool lost = false;     // its page's connection is lost
  std::string ending;    // how it ended, once it has: its page's sentence
  bool watched = false;  // what its page was told as it started
  // Tells its student's page whether it can be seen, on the run's loop; a run
  // told it can be also copies its picture and text for the teacher's pages.
  std::function<void(bool)> tell;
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
