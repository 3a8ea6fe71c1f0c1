#include <gtest/gtest.h>

#include <string>

#include "console/window/beep.h"

namespace console::window {
namespace {

// The tone lasts a quarter of a second at any sample rate, is a square wave of
// two levels, and changes level 2 x 800 times a second.
TEST(WindowBeep, QuarterSecondSquareWaveAt800Hertz) {
  for (int rate : {48000, 44100, 22050, 8000}) {
    SCOPED_TRACE(std::to_string(rate) + " samples a second");
    auto samples = BeepSamples(rate);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(rate / 4));
    int changes = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_TRUE(samples[i] == samples[0] || samples[i] == -samples[0]) << "sample " << i;
      if (i > 0 && samples[i] != samples[i - 1]) ++changes;
    }
    EXPECT_NE(samples[0], 0);
    EXPECT_EQ(changes, 2 * 200 - 1);
  }
}

TEST(WindowBeep, HalfPeriodsAreEvenWhereTheRateAllows) {
  auto samples = BeepSamples(48000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    bool firstHalf = (i / 30) % 2 == 0;
    ASSERT_EQ(samples[i], firstHalf ? samples[0] : -samples[0]) << "sample " << i;
  }
}

}  // namespace
}  // namespace console::window
