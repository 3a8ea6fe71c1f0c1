/*
 * Checks the sentence that EndSentence gives for each way a run can end, from the reason, the exit
 * status, the idle limit and the program's own failure text.
 */
#include <gtest/gtest.h>

#include "console/web/end_message.h"

namespace console::web {
namespace {

// When the program ended by itself, its own sentence wins over the status. Without one, 0 is a
// clean end, 53 and 128 are reported as error numbers, and from 129 on the status is 128 plus a
// signal: 129 is signal 1, hangup, and 137 is signal 9, killed. The other reasons leave the status
// out, as cannot start does with its 1.
TEST(WebEndMessage, SaysWhyTheRunEnded) {
  const struct {
    const char* label;
    EndReason reason;
    int status;
    int idleMinutes;
    const char* failure;
    const char* sentence;
  } cases[] = {
      {"clean end", EndReason::ProgramEnded, 0, 30, "", "The lesson has ended."},
      {"the program's own sentence", EndReason::ProgramEnded, 53, 30,
       "The lesson file MABRUNE.KVX is missing from this folder.",
       "The lesson file MABRUNE.KVX is missing from this folder."},
      {"error status", EndReason::ProgramEnded, 53, 30, "", "The lesson stopped with error 53."},
      {"highest error status", EndReason::ProgramEnded, 128, 30, "",
       "The lesson stopped with error 128."},
      {"first signal status", EndReason::ProgramEnded, 129, 30, "",
       "The lesson program stopped unexpectedly (hangup)."},
      {"killed", EndReason::ProgramEnded, 137, 30, "",
       "The lesson program stopped unexpectedly (killed)."},
      {"idle for one minute", EndReason::Idle, 0, 1, "",
       "The lesson was closed because no key was pressed for 1 minute."},
      {"idle for minutes", EndReason::Idle, 0, 30, "",
       "The lesson was closed because no key was pressed for 30 minutes."},
      {"server full", EndReason::ServerFull, 0, 30, "",
       "The lesson server is full. Please try again in a few minutes."},
      {"server stopping", EndReason::ServerStopping, 0, 30, "", "The lesson server was stopped."},
      {"cannot start", EndReason::CannotStart, 1, 30, "",
       "The lesson could not be started on the server."},
      {"a secret that is no run's", EndReason::Gone, 0, 30, "",
       "The lesson server was restarted, so the lesson must start again."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EndSentence(c.reason, c.status, std::chrono::minutes(c.idleMinutes), c.failure),
              c.sentence)
        << c.label;
}

TEST(WebEndMessage, TheIdleSentenceNamesTheLimitAsItWasGiven) {
  using namespace std::chrono_literals;
  // Limits of several units become milliseconds here without loss. 3s is 3000 of a minute's 60000
  // milliseconds, so 0.05 minutes, and 6ms is 0.0001. Only exactly one minute takes the singular:
  // 60006ms is already 1.0001 minutes, so rounding before choosing the word would go wrong.
  const std::pair<std::chrono::milliseconds, const char*> cases[] = {
      {1min, "1 minute"},
      {30min, "30 minutes"},
      {3s, "0.05 minutes"},
      {90s, "1.5 minutes"},
      {6ms, "0.0001 minutes"},
      {60006ms, "1.0001 minutes"},
      {525600min, "525600 minutes"},
  };
  for (const auto& [limit, words] : cases)
    EXPECT_EQ(EndSentence(EndReason::Idle, 0, limit, ""),
              std::string("The lesson was closed because no key was pressed for ") + words + ".")
        << words;
}

}  // namespace
}  // namespace console::web
