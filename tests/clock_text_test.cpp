/*
 * Checks that dates print month first, zero-padded, and that clock ticks turn into seconds,
 * 1193180 of them making 65536.
 */
#include "services/numbers/clock_text.h"

#include <gtest/gtest.h>

namespace services::numbers {
namespace {

TEST(ClockText, DateAndSeconds) {
  EXPECT_EQ(DateText(1988, 3, 14), "03-14-1988");
  EXPECT_EQ(DateText(2001, 1, 5), "01-05-2001");
  EXPECT_EQ(SecondsForTicks(0), 0.0);
  EXPECT_DOUBLE_EQ(SecondsForTicks(1193180), 65536.0);
}

}  // namespace
}  // namespace services::numbers
