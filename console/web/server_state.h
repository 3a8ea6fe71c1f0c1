#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "console/web/end_message.h"
#include "console/web/route.h"
#include "console/web/server_options.h"
#include "console/web/waiting_list.h"

// What the sessions and runs of one server share.
namespace console::web {

// What the answers' Server header says: no library, no version.
inline constexpr const char* kServerName = "lessons";

class WebSocketSession;

// A run, as the server sees it.
class RunOwner {
 public:
  virtual ~RunOwner() = default;
  // The run's host process has ended with `waitStatus`.
  virtual void RunEnded(int waitStatus) = 0;
  virtual void StopRun(EndReason reason) = 0;
  // Gives the run to `page` when `secret` is the run's own; false otherwise.
  virtual bool Resume(std::string_view secret, const std::shared_ptr<WebSocketSession>& page) = 0;
};

struct ServerState {
  ServerOptions options;
  Access access;
  // Each run's owner, by its host's process id: kept until the process is
  // reaped, or for a host taken back from a server that died, until it closes its channel.
  std::map<pid_t, std::shared_ptr<RunOwner>> runs;
  WaitingList waiting{WaitingLimitsFor(0)};
  bool stopping = false;
  // Called when a run not reaped by this server, one taken back, has gone.
  std::function<void()> runGone;

  bool Full() const { return runs.size() >= static_cast<std::size_t>(options.maxRuns); }
};

}  // namespace console::web
