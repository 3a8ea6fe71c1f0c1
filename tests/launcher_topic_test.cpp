#include <gtest/gtest.h>

#include "launcher/launcher.h"

namespace launcher {
namespace {

TEST(LauncherTopicLookUp, ReadsFromTheFirstEntryOnEveryLookUp) {
  EXPECT_EQ(LookUpTopic(6), "MCQ");
  EXPECT_EQ(LookUpTopic(1), "Fluids");
  EXPECT_EQ(LookUpTopic(2), "Osmosis");
}

}  // namespace
}  // namespace launcher
