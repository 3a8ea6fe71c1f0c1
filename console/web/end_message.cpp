/*
 * Turns the reason a run ended into words: a full sentence for the student's page, and a fragment
 * for the server's log. Both are a switch over the reason with no state kept. Only a program's own
 * end looks further, at its failure sentence and then its status, and only the idle sentence uses
 * the limit.
 */
#include "console/web/end_message.h"

#include "console/host/exit_status.h"
#include "console/host/program_end.h"

namespace console::web {
namespace {

// The limit in minutes as --idle-minutes takes it, to four decimals: "1", "30", "0.05".
std::string MinutesText(std::chrono::milliseconds limit) {
  constexpr long long kPartsPerMinute = 10000;
  // Counts ten-thousandths of a minute in whole numbers; adding 30000, half the divisor, rounds to
  // the nearest. So 3000 ms gives 500 parts, and the text becomes "0", then "0500" cut to "05":
  // "0.05".
  const long long parts = (limit.count() * kPartsPerMinute + 30000) / 60000;
  std::string text = std::to_string(parts / kPartsPerMinute);
  if (parts % kPartsPerMinute != 0) {
    // Past a leading 1, the decimals with the zeros in front that they need.
    std::string decimals = std::to_string(kPartsPerMinute + parts % kPartsPerMinute).substr(1);
    // The remainder is not zero here, so a digit other than 0 is always found.
    decimals.erase(decimals.find_last_not_of('0') + 1);
    text += "." + decimals;
  }
  return text;
}

}  // namespace

std::string EndSentence(EndReason reason, int status, std::chrono::milliseconds idleLimit,
                        std::string_view failure) {
  switch (reason) {
    case EndReason::ProgramEnded:
      // The program's own sentence goes before the status, even a status of 0.
      if (!failure.empty()) return std::string(failure);
      if (status == 0) return "The lesson has ended.";
      // The host's sentence names the program too; this one is for a host that died with it.
      if (status > console::host::kSignalStatusBase)
        return console::host::CrashSentence({}, status - console::host::kSignalStatusBase);
      return "The lesson stopped with error " + std::to_string(status) + ".";
    case EndReason::Idle:
      return "The lesson was closed because no key was pressed for " + MinutesText(idleLimit) +
             (idleLimit == std::chrono::minutes(1) ? " minute." : " minutes.");
    case EndReason::ServerFull:
      return "The lesson server is full. Please try again in a few minutes.";
    case EndReason::ServerStopping:
      return "The lesson server was stopped.";
    case EndReason::CannotStart:
      return "The lesson could not be started on the server.";
    case EndReason::TabClosed:
      return "The lesson's tab was closed.";
    case EndReason::NotResumed:
      return "The connection to the lesson server was lost for too long.";
    case EndReason::Gone:
      return "The lesson server was restarted, so the lesson must start again.";
  }
  // Reached only by a value outside the enumerators, as each case returns.
  return {};
}

std::string EndLogLine(EndReason reason, int status) {
  switch (reason) {
    case EndReason::ProgramEnded:
      return "its program ended with status " + std::to_string(status);
    case EndReason::Idle:
      return "the idle limit passed";
    case EndReason::ServerStopping:
      return "the server stopped";
    case EndReason::TabClosed:
      return "its tab closed";
    case EndReason::NotResumed:
      return "its connection was lost and not resumed";
    case EndReason::ServerFull:
    case EndReason::CannotStart:
    case EndReason::Gone:
      break;
  }
  // Shared by the three reasons that break out of the switch.
  return "it could not go on";
}

}  // namespace console::web
