/*
 * Checks the two ways a clock reading comes about: the virtual clock moves on only by the pauses
 * it is told of, and the real clock's ticks are worked out from the seconds since midnight. Both
 * must stay within a day's ticks, the last being one less than kTicksPerDay.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "console/host/clock.h"
#include "console_link/protocol.h"

namespace console::host {
namespace {

constexpr std::uint32_t kLastTick = console_link::kTicksPerDay - 1;

TEST(ConsoleClock, APauseMovesTheVirtualClockOnAcrossMidnightMonthsYearsAndLeapDays) {
  struct Case {
    const char* label;
    DateAndTicks start;
    std::uint32_t pause;
    DateAndTicks after;
  };
  // Ticks beyond the day carry into the date: nine ticks before the last one, a pause of 20
  // reaches kTicksPerDay + 10, which is tick 10 of the next day. After the last tick of 9999-12-31
  // the clock stands still, however long the pause.
  const Case cases[] = {
      {"within the day", {{1988, 3, 14}, 100}, 59, {{1988, 3, 14}, 159}},
      {"up to the last tick", {{1988, 3, 14}, kLastTick - 1}, 1, {{1988, 3, 14}, kLastTick}},
      {"midnight", {{1988, 3, 14}, kLastTick}, 1, {{1988, 3, 15}, 0}},
      {"past midnight", {{1988, 3, 14}, kLastTick - 9}, 20, {{1988, 3, 15}, 10}},
      {"more than a day",
       {{1988, 3, 14}, 0},
       2 * console_link::kTicksPerDay + 5,
       {{1988, 3, 16}, 5}},
      {"end of a 30-day month", {{1988, 4, 30}, kLastTick}, 1, {{1988, 5, 1}, 0}},
      {"December to January", {{1988, 12, 31}, kLastTick}, 1, {{1989, 1, 1}, 0}},
      {"leap year", {{1988, 2, 28}, kLastTick}, 1, {{1988, 2, 29}, 0}},
      {"leap day", {{1988, 2, 29}, kLastTick}, 1, {{1988, 3, 1}, 0}},
      {"common year", {{1989, 2, 28}, kLastTick}, 1, {{1989, 3, 1}, 0}},
      {"a leap year by the 400-year rule", {{2000, 2, 28}, kLastTick}, 1, {{2000, 2, 29}, 0}},
      {"no leap year by the 100-year rule", {{2100, 2, 28}, kLastTick}, 1, {{2100, 3, 1}, 0}},
      {"stops at the end of the last day",
       {{9999, 12, 31}, kLastTick},
       1,
       {{9999, 12, 31}, kLastTick}},
      {"a pause past the last day",
       {{9999, 12, 30}, 5},
       3 * console_link::kTicksPerDay,
       {{9999, 12, 31}, kLastTick}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    console::host::VirtualClock clock(c.start);
    clock.Paused(c.pause);
    EXPECT_EQ(clock.Now().date, c.after.date);
    EXPECT_EQ(clock.Now().ticks, c.after.ticks);
  }
}

TEST(ConsoleClock, TheRealClocksTicksRunFromMidnightToTheLastTickOfTheDay) {
  struct Case {
    const char* label;
    double seconds;
    std::uint32_t ticks;
  };
  // A tick counts once it is complete, so fractions are dropped. The cases lie slightly beside a
  // tick's boundary, because rounding in the floating-point division could put an exact multiple
  // on either side. Seconds beyond the day, as in a leap second, stay at the last tick.
  const Case cases[] = {
      {"midnight", 0.0, 0},
      {"just short of the first tick", console_link::kTickSeconds * 0.999, 0},
      {"the first tick", console_link::kTickSeconds * 1.001, 1},
      {"an hour", 3600.0, 65543},
      {"the last tick", kLastTick * console_link::kTickSeconds + 0.001, kLastTick},
      {"just before midnight", 86399.999, kLastTick},
      {"a leap second", 86400.5, kLastTick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TicksAt(c.seconds), c.ticks);
  }
}

}  // namespace
}  // namespace console::host
