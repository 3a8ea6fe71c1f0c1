#pragma once

#include <sys/types.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "console/web/end_message.h"
#include "console/web/ended_runs.h"
#include "console/web/fork_gate.h"
#include "console/web/heartbeat.h"
#include "console/web/page_socket.h"
#include "console/web/records_reader.h"
#include "console/web/route.h"
#include "console/web/server_name.h"
#include "console/web/server_options.h"
#include "console/web/teacher_hub.h"
#include "console/web/waiting_list.h"

// What the sessions and runs of one server share, across its loops.
namespace console::web {

class RunPage;
class ClassRecords;
class HostStarter;

// One of the server's event loops, each on a thread of its own. A run and its
// page live on one loop; the first also keeps the listener, the signals, the
// class records and the teacher's pages.
struct Loop {
  explicit Loop(int given) : number(given) {}

  const int number;  // from 0, as the log names it
  boost::asio::io_context io{1};
  // Its open run pages' heartbeat and ping, and the check that each still answers.
  Heartbeat heartbeat{kHeartbeatEvery};
  // The run pages on it or on their way to it: the next new page goes to the loop with fewest.
  std::atomic<int> pages{0};
};

// A run, as the server sees it, from any loop: what is to be done is posted to its own.
class RunOwner {
 public:
  virtual ~RunOwner() = default;
  // The run's host process has ended with `waitStatus`.
  virtual void PostEnded(int waitStatus) = 0;
  virtual void PostStop(EndReason reason) = 0;
  // It has been told to end, and its place is free for another.
  virtual bool Ending() const = 0;
  // Gives the run to `page`, on `pageLoop`, when `secret` is the run's own
  // and it is not ending: the run moves to the page's loop. Otherwise the page
  // is told NotResumed there.
  virtual void Handover(std::string secret, std::shared_ptr<RunPage> page, Loop& pageLoop) = 0;
  virtual bool HasSecret(std::string_view secret) const = 0;
  // The loop the run is on, or on its way to: calls posted there reach it.
  virtual Loop& Home() const = 0;
};

struct ServerState {
  ServerState(ServerOptions given, std::vector<Loop*> givenLoops)
      : options(std::move(given)),
        loops(std::move(givenLoops)),
        waitingRuns(WaitingRunLimitsFor(options.maxRuns)),
        ended(options.resumeLimit) {}

  ServerOptions options;
  Access access;
  std::vector<Loop*> loops;  // the first keeps the listener
  WaitingList waiting{WaitingLimitsFor(0)};
  // The runs whose connection is lost, waiting for their page to come back.
  WaitingList waitingRuns;
  EndedRuns ended;
  std::atomic<bool> stopping = false;
  TeacherHub teacher;  // the teacher's pages and what they show
  // The teacher's page's reads of the class records, where the server keeps them.
  std::unique_ptr<RecordsReader> records;
  ClassRecords* classRecords = nullptr;  // where the runs' records go; none kept where null
  HostStarter* hosts = nullptr;          // where each run's host comes from
  // Called on the first loop when a run not reaped by this server, one taken back, has gone.
  std::function<void()> runGone;

  Loop& First() const { return *loops.front(); }

  // Calls `fork` on `mine`'s thread while the other loops' threads wait.
  void ForkAlone(Loop& mine, const std::function<void()>& fork) {
    std::vector<boost::asio::io_context*> all;
    for (Loop* loop : loops) all.push_back(&loop->io);
    forks_.Alone(mine.io, all, fork);
  }

  // The loop for a run page's connection: the one with fewest pages, counted
  // there until PageLeft. A page coming back brings its run there.
  Loop& LoopForPage() {
    Loop* chosen = loops.front();
    for (Loop* loop : loops)
      if (loop->pages.load() < chosen->pages.load()) chosen = loop;
    chosen->pages.fetch_add(1);
    return *chosen;
  }
  static void PageLeft(Loop& loop) { loop.pages.fetch_sub(1); }

  // The run whose secret is `secret`. Every run is asked, so the time taken
  // says nothing about which secret came close. No run has the empty secret
  // of a page that asks for a new run.
  std::shared_ptr<RunOwner> FindRun(std::string_view secret) const {
    if (secret.empty()) return nullptr;
    std::lock_guard held(runsLock_);
    std::shared_ptr<RunOwner> found;
    for (const auto& [pid, owner] : runs_)
      if (owner->HasSecret(secret)) found = owner;
    return found;
  }

  // A place for a run about to start, while the runs not told to end are
  // fewer than maxRuns and those ending, which take a moment to, fewer than as
  // many again; it is held until AddRun or PlaceGiven.
  bool TakePlace() {
    std::lock_guard held(runsLock_);
    if (FullHeld()) return false;
    ++starting_;
    return true;
  }
  bool Full() const {
    std::lock_guard held(runsLock_);
    return FullHeld();
  }
  void PlaceGiven() {
    std::lock_guard held(runsLock_);
    --starting_;
  }

  // Each run's owner, by its host's process id: kept until the process is
  // reaped, or for a host taken back from a server that died, until it closes
  // its channel. `placed` says it took a place with TakePlace.
  void AddRun(pid_t pid, std::shared_ptr<RunOwner> owner, bool placed) {
    std::lock_guard held(runsLock_);
    if (placed) --starting_;
    runs_[pid] = std::move(owner);
  }
  std::shared_ptr<RunOwner> TakeRun(pid_t pid) {
    std::lock_guard held(runsLock_);
    auto run = runs_.find(pid);
    if (run == runs_.end()) return nullptr;
    auto owner = std::move(run->second);
    runs_.erase(run);
    return owner;
  }
  bool NoRuns() const {
    std::lock_guard held(runsLock_);
    return runs_.empty();
  }
  std::size_t RunCount() const {
    std::lock_guard held(runsLock_);
    return runs_.size();
  }
  // Calls `each` with every run's number and owner, outside the lock.
  template <typename Each>
  void EachRun(Each each) const {
    std::vector<std::pair<pid_t, std::shared_ptr<RunOwner>>> all;
    {
      std::lock_guard held(runsLock_);
      all.assign(runs_.begin(), runs_.end());
    }
    for (auto& [pid, owner] : all) each(pid, owner);
  }

 private:
  bool FullHeld() const {
    auto places = static_cast<std::size_t>(options.maxRuns);
    // Fewer runs than places in all, ending or not: no need to ask each.
    if (runs_.size() + starting_ < places) return false;
    std::size_t going = starting_;
    for (const auto& [pid, owner] : runs_) going += owner->Ending() ? 0 : 1;
    return going >= places || runs_.size() + starting_ >= 2 * places;
  }

  ForkGate forks_;
  mutable std::mutex runsLock_;
  std::map<pid_t, std::shared_ptr<RunOwner>> runs_;
  std::size_t starting_ = 0;
};

}  // namespace console::web
