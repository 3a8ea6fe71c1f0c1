#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "launcher/decisions.h"

namespace launcher {
namespace {

TEST(LauncherTopicLookUp, ReadsFromTheFirstEntryOnEveryLookUpAndRefusesOtherNumbers) {
  struct Case {
    int lessonNumber;
    std::optional<std::string_view> topic;
  };
  // In this order, so that a read position kept from one look-up to the next shows.
  const Case cases[] = {
      {6, "MCQ"},        {1, "Fluids"},      {2, "Osmosis"},      {7, std::nullopt},
      {0, std::nullopt}, {-1, std::nullopt}, {5, "Compartments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lessonNumber);
    EXPECT_EQ(LookUpTopic(c.lessonNumber), c.topic);
  }
}

}  // namespace
}  // namespace launcher
