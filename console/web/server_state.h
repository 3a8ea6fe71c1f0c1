#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "console/web/end_message.h"
#include "console/web/ended_runs.h"
#include "console/web/heartbeat.h"
#include "console/web/page_socket.h"
#include "console/web/route.h"
#include "console/web/server_name.h"
#include "console/web/server_options.h"
#include "console/web/teacher_hub.h"
#include "console/web/teacher_records.h"
#include "console/web/waiting_list.h"

// What the sessions and runs of one server share.
namespace console::web {

class RunPage;
class ClassRecords;
class HostStarter;

// A run, as the server sees it.
class RunOwner {
 public:
  virtual ~RunOwner() = default;
  // The run's host process has ended with `waitStatus`.
  virtual void RunEnded(int waitStatus) = 0;
  virtual void StopRun(EndReason reason) = 0;
  // It has been told to end, and its place is free for another.
  virtual bool Ending() const = 0;
  // Gives the run to `page` when `secret` is the run's own; false otherwise.
  virtual bool Resume(std::string_view secret, const std::shared_ptr<RunPage>& page) = 0;
};

struct ServerState {
  explicit ServerState(ServerOptions given) : options(std::move(given)) {}

  ServerOptions options;
  Access access;
  // Each run's owner, by its host's process id: kept until the process is
  // reaped, or for a host taken back from a server that died, until it closes its channel.
  std::map<pid_t, std::shared_ptr<RunOwner>> runs;
  WaitingList waiting{WaitingLimitsFor(0)};
  // The runs whose connection is lost, waiting for their page to come back.
  WaitingList waitingRuns{WaitingRunLimitsFor(1)};
  EndedRuns ended{std::chrono::milliseconds{0}};
  bool stopping = false;
  // Every open run page's heartbeat and ping, and the check that it still answers.
  Heartbeat heartbeat{kHeartbeatEvery};
  TeacherHub teacher;                    // the teacher's pages and what they show
  RecordsQuery records;                  // the class records, where the server keeps them
  ClassRecords* classRecords = nullptr;  // where the runs' records go; none kept where null
  HostStarter* hosts = nullptr;          // where each run's host comes from
  // Called when a run not reaped by this server, one taken back, has gone.
  std::function<void()> runGone;

  // The runs not told to end are at most maxRuns; those ending, which take a
  // moment to, at most as many again.
  bool Full() const {
    auto places = static_cast<std::size_t>(options.maxRuns);
    std::size_t going = 0;
    for (const auto& [pid, owner] : runs) going += owner->Ending() ? 0 : 1;
    return going >= places || runs.size() >= 2 * places;
  }
};

}  // namespace console::web
