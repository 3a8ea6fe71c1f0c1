/*
 * Keeps the runs and the open teacher's pages in two lists that are touched on one loop: the runs'
 * calls are posted there, so the lists need no lock, while Join, Leave and Find are called on it
 * directly. A change travels as a run's number alone, and each page then reads the run's view
 * itself. Pages are held weakly, so the hub keeps none of them alive.
 */
#include "console/web/teacher_hub.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cstdio>

namespace console::web {

template <typename Call>
void TeacherHub::OnHubLoop(Call call) {
  boost::asio::post(executor_, std::move(call));
}

// A run that started as the first teacher's page opened, or the last closed, is told now.
void TeacherHub::Started(ClassRun run) {
  OnHubLoop([this, run = std::move(run)]() mutable {
    int number = run.number;
    // Join and Leave tell only the runs already in runs_, so a switch made while this call was
    // waiting would otherwise pass the run by.
    if (run.tell && Open() != run.watched) run.tell(Open());
    runs_.push_back(std::move(run));
    TellSessions(number);
  });
}

void TeacherHub::Changed(int number, const std::shared_ptr<ClassView>& view) {
  if (view->told.exchange(true)) return;
  OnHubLoop([this, number, view] {
    // Cleared before the pages are told, so that a change made while they read the view posts a
    // new call. Three changes made before this runs cost one call.
    view->told = false;
    TellSessions(number);
  });
}

void TeacherHub::Connection(int number, bool connected) {
  OnHubLoop([this, number, connected] {
    ClassRun* run = Entry(number);
    if (!run) return;
    run->lost = !connected;
    TellSessions(number);
  });
}

// The pages are sent the run's last picture and its end at once.
void TeacherHub::Ended(int number, std::string how) {
  OnHubLoop([this, number, how = std::move(how)]() mutable {
    ClassRun* run = Entry(number);
    if (!run) return;
    run->ending = std::move(how);
    // Told before the erase, since run points into runs_ and the pages read the view and the
    // ending through it.
    EachSession([run](ClassWatcher& session) { session.Ended(*run); });
    runs_.erase(runs_.begin() + (run - runs_.data()));
  });
}

void TeacherHub::Join(const std::shared_ptr<ClassWatcher>& session) {
  bool first = !Open();
  sessions_.push_back(session);
  open_ = true;
  std::fprintf(stderr,
               "console: a teacher's page opened (%zu open): every student's page says it can "
               "be seen\n",
               sessions_.size());
  if (first) TellAll(true);
}

void TeacherHub::Leave(const ClassWatcher* session) {
  auto before = sessions_.size();
  std::erase_if(sessions_, [session](const std::weak_ptr<ClassWatcher>& open) {
    auto held = open.lock();
    // Pages already destroyed go too, or a dead entry would keep the list from emptying and the
    // runs would stay watched.
    return !held || held.get() == session;
  });
  if (sessions_.size() == before) return;
  std::fprintf(stderr, "console: a teacher's page closed (%zu open)\n", sessions_.size());
  if (sessions_.empty()) {
    open_ = false;
    TellAll(false);
  }
}

const ClassRun* TeacherHub::Find(int number) const {
  auto found = std::find_if(runs_.begin(), runs_.end(),
                            [number](const ClassRun& run) { return run.number == number; });
  return found == runs_.end() ? nullptr : &*found;
}

ClassRun* TeacherHub::Entry(int number) {
  return const_cast<ClassRun*>(Find(number));
}

void TeacherHub::TellAll(bool watched) {
  for (ClassRun& run : runs_)
    if (run.tell) run.tell(watched);
}

void TeacherHub::TellSessions(int number) {
  if (Open()) EachSession([number](ClassWatcher& session) { session.Changed(number); });
}

template <typename Each>
void TeacherHub::EachSession(Each each) {
  // Walks a copy, so that a Join or Leave from within a call cannot upset the loop.
  for (const auto& open : std::vector(sessions_))
    if (auto session = open.lock()) each(*session);
}

}  // namespace console::web
