#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/web/class_run.h"

// What the teacher's pages are shown: every run in the order the runs
// started, and the open teacher's pages, which each run's changes are told to.
// With no teacher's page open, a new screen text costs a look for where the
// run is, and a picture nothing.
namespace console::web {

class TeacherHub {
 public:
  bool Open() const { return !sessions_.empty(); }

  // The runs' side.
  void Started(ClassRun run);
  // The run's picture has changed, or with `text` its screen's text.
  void Changed(int number, bool text = false);
  void Connection(int number, bool connected);
  void Ended(int number, std::string how);

  // The teacher's pages' side: an opening page is told every run, and every
  // student's page is told once the first opens and once the last closes.
  void Join(const std::shared_ptr<ClassWatcher>& session);
  void Leave(const ClassWatcher* session);
  const std::vector<ClassRun>& Runs() const { return runs_; }
  const ClassRun* Find(int number) const;

 private:
  ClassRun* Entry(int number);
  void TellAll(bool watched);
  template <typename Each>
  void EachSession(Each each);

  std::vector<ClassRun> runs_;  // the runs that have not ended, in the order they started
  std::vector<std::weak_ptr<ClassWatcher>> sessions_;
};

}  // namespace console::web
