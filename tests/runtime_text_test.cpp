/*
 * Checks how seconds become pause ticks, how an error number becomes report text and an exit
 * status, and how dates and tick counts are converted. Each test calls functions with fixed inputs
 * and shares no state with the others.
 */
#include <gtest/gtest.h>

#include "services/screen/pause_ticks.h"
#include "services/system/clock_text.h"
#include "services/system/error_report.h"

namespace services {
namespace {

TEST(PauseTicks, SecondsBecomeTicksRoundedToNearest) {
  // The table fits a rate of 1193180 / 65536, about 18.2065 ticks a second: 3.25 s is 59.17 ticks
  // and gives 59.
  struct Case {
    double seconds;
    std::uint32_t ticks;
  } cases[] = {{0, 0}, {0.5, 9}, {1, 18}, {1.55, 28}, {3.25, 59}, {86400, 1573040}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(screen::PauseTicks(c.seconds), c.ticks);
  }
  // Both 0 and 86400 are accepted; just past either end there is no value, not a clamped one.
  EXPECT_EQ(screen::PauseTicks(-0.01), std::nullopt);
  EXPECT_EQ(screen::PauseTicks(86400.01), std::nullopt);
}

TEST(ErrorReport, TextAndExitStatus) {
  struct Case {
    int number;
    int place;
    const char* text;
    int status;
  } cases[] = {
      {53, 17, "Error 53  at pgm-ctr: 17 ", 53},
      {5, 1203, "Error 5  at pgm-ctr: 1203 ", 5},
      {255, 9, "Error 255  at pgm-ctr: 9 ", 255},
      // From 256 on the report names no place, and the status no longer holds the number.
      {256, 9, "Error 256 ", 255},
      {258, 9, "Error 258 ", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(system::ErrorReportText(system::ErrorNumber(c.number), c.place), c.text);
    EXPECT_EQ(system::ExitStatusFor(system::ErrorNumber(c.number)), c.status);
  }
}

TEST(ClockText, DateAndSeconds) {
  EXPECT_EQ(system::DateText(1988, 3, 14), "03-14-1988");
  EXPECT_EQ(system::DateText(2001, 1, 5), "01-05-2001");
  EXPECT_EQ(system::SecondsForTicks(0), 0.0);
  EXPECT_DOUBLE_EQ(system::SecondsForTicks(1193180), 65536.0);
}

}  // namespace
}  // namespace services
