#include "console/web/end_message.h"

#include "console/host/exit_status.h"

namespace console::web {

std::string EndSentence(EndReason reason, int status, std::chrono::minutes idleLimit,
                        std::string_view failure) {
  switch (reason) {
    case EndReason::ProgramEnded:
      if (!failure.empty()) return std::string(failure);
      if (status == 0) return "The lesson has ended.";
      if (status > console::host::kSignalStatusBase)
        return "The lesson program stopped unexpectedly (status " + std::to_string(status) + ").";
      return "The lesson stopped with error " + std::to_string(status) + ".";
    case EndReason::Idle:
      return "The lesson was closed because no key was pressed for " +
             std::to_string(idleLimit.count()) +
             (idleLimit.count() == 1 ? " minute." : " minutes.");
    case EndReason::ServerFull:
      return "The lesson server is full. Please try again in a few minutes.";
    case EndReason::ServerStopping:
      return "The lesson server was stopped.";
    case EndReason::CannotStart:
      return "The lesson could not be started on the server.";
  }
  return {};
}

}  // namespace console::web
