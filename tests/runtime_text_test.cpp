#include <gtest/gtest.h>

#include "services/screen/pause_ticks.h"
#include "services/system/clock_text.h"
#include "services/system/error_report.h"

namespace services {
namespace {

TEST(PauseTicks, SecondsBecomeTicksRoundedToNearest) {
  struct Case {
    double seconds;
    std::uint32_t ticks;
  } cases[] = {{0, 0}, {0.5, 9}, {1, 18}, {1.55, 28}, {3.25, 59}, {86400, 1573040}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(screen::PauseTicks(c.seconds), c.ticks);
  }
  EXPECT_EQ(screen::PauseTicks(-0.01), std::nullopt);
  EXPECT_EQ(screen::PauseTicks(86400.01), std::nullopt);
}

TEST(ErrorReport, TextAndExitStatus) {
  EXPECT_EQ(system::ErrorReportText(system::ErrorNumber(53), 17), "Error 53  at pgm-ctr: 17 ");
  EXPECT_EQ(system::ErrorReportText(system::ErrorNumber(5), 1203), "Error 5  at pgm-ctr: 1203 ");
  EXPECT_EQ(system::ErrorReportText(system::ErrorNumber(255), 9), "Error 255  at pgm-ctr: 9 ");
  EXPECT_EQ(system::ErrorReportText(system::ErrorNumber(258), 9), "Error 258 ");
  EXPECT_EQ(system::ExitStatusFor(system::ErrorNumber(53)), 53);
  EXPECT_EQ(system::ExitStatusFor(system::ErrorNumber(255)), 255);
  EXPECT_EQ(system::ExitStatusFor(system::ErrorNumber(258)), 255);
}

TEST(ClockText, DateAndSeconds) {
  EXPECT_EQ(system::DateText(1988, 3, 14), "03-14-1988");
  EXPECT_EQ(system::DateText(2001, 1, 5), "01-05-2001");
  EXPECT_EQ(system::SecondsForTicks(0), 0.0);
  EXPECT_DOUBLE_EQ(system::SecondsForTicks(1193180), 65536.0);
}

}  // namespace
}  // namespace services
