#include "services/numbers/pause_ticks.h"

#include <gtest/gtest.h>

namespace services::numbers {
namespace {

TEST(PauseTicks, SecondsBecomeTicksRoundedToNearest) {
  struct Case {
    double seconds;
    std::uint32_t ticks;
  } cases[] = {{0, 0}, {0.5, 9}, {1, 18}, {1.55, 28}, {3.25, 59}, {86400, 1573040}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(PauseTicks(c.seconds), c.ticks);
  }
  EXPECT_EQ(PauseTicks(-0.01), std::nullopt);
  EXPECT_EQ(PauseTicks(86400.01), std::nullopt);
}

}  // namespace
}  // namespace services::numbers
