/*
 * Checks that EndedRuns gives back how a run ended only for its exact secret, within a time limit
 * and up to a greatest number of runs.
 */
#include <gtest/gtest.h>

#include "console/web/ended_runs.h"

namespace console::web {
namespace {

using namespace std::chrono_literals;

// A fixed moment instead of the clock, so the limits are tested to the second without waiting.
const EndedRuns::Moment kStart = EndedRuns::Moment{} + 1h;

TEST(WebEndedRuns, APageThatComesBackInTimeHearsHowItsRunEnded) {
  EndedRuns ended(600s, 2);
  ended.Add("secret-one", {EndReason::ProgramEnded, 3, "the sentence"}, kStart);
  auto found = ended.Find("secret-one", kStart + 599s);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->reason, EndReason::ProgramEnded);
  EXPECT_EQ(found->status, 3);
  EXPECT_EQ(found->failure, "the sentence");
  EXPECT_FALSE(ended.Find("secret-on", kStart)) << "a secret cut short";
  EXPECT_FALSE(ended.Find("", kStart)) << "a page asking for a new run";
  // The limit itself is already too late: 599 seconds finds the run, 600 does not.
  EXPECT_FALSE(ended.Find("secret-one", kStart + 600s)) << "past the resume limit";
}

TEST(WebEndedRuns, PastTheMostKeptTheOldestGoes) {
  EndedRuns ended(600s, 2);
  // All three share one moment, so the order of adding decides which is oldest.
  for (const char* secret : {"a", "b", "c"}) ended.Add(secret, {EndReason::Idle, 0, {}}, kStart);
  EXPECT_FALSE(ended.Find("a", kStart));
  EXPECT_TRUE(ended.Find("b", kStart));
  EXPECT_TRUE(ended.Find("c", kStart));
}

}  // namespace
}  // namespace console::web
