#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/web/class_run.h"

// What the teacher's pages are shown: every run in the order the runs
// started, and the open teacher's pages, which each run's changes are told to.
// The hub and the teacher's pages live on one loop; the runs, on any, post
// their changes to it. With no teacher's page open, a change costs a run a
// look for where it is, and a picture nothing.
namespace console::web {

class TeacherHub {
 public:
  // The loop of the hub and the teacher's pages; set before any run starts.
  void SetExecutor(boost::asio::any_io_executor executor) { executor_ = std::move(executor); }
  bool Open() const { return open_.load(); }

  // The runs' side, from any loop.
  void Started(ClassRun run);
  // The run's picture, text or name has changed: told once for all the changes made
  // before the teacher's pages hear of it.
  void Changed(int number, const std::shared_ptr<ClassView>& view);
  void Connection(int number, bool connected);
  void Ended(int number, std::string how);

  // The teacher's pages' side, on the hub's loop: an opening page is told every
  // run, and every student's page is told once the first opens and once the last closes.
  void Join(const std::shared_ptr<ClassWatcher>& session);
  void Leave(const ClassWatcher* session);
  const std::vector<ClassRun>& Runs() const { return runs_; }
  const ClassRun* Find(int number) const;

 private:
  ClassRun* Entry(int number);
  void TellAll(bool watched);
  void TellSessions(int number);
  template <typename Each>
  void EachSession(Each each);
  template <typename Call>
  void OnHubLoop(Call call);

  boost::asio::any_io_executor executor_;
  std::atomic<bool> open_ = false;
  std::vector<ClassRun> runs_;  // the runs that have not ended, in the order they started
  std::vector<std::weak_ptr<ClassWatcher>> sessions_;
};

}  // namespace console::web
