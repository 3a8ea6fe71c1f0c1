#include "services/numbers/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console_link/protocol.h"

namespace {

using services::numbers::NumberDigits;
using services::numbers::NumberText;

TEST(NumberDigitsTest, StartTimesOfTheDay) {
  struct Case {
    std::uint32_t ticks;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {1, "5.492549321979919E-002"},
      {18, ".9886588779563854"},
      {19, "1.043584371176185"},
      {1000, "54.92549321979919"},
      {65536, "3599.59712365276"},
      {500000, "27462.7466098996"},
      {824000, "45258.60641311453"},
      {1573039, "86399.9429289797"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_EQ(NumberDigits(c.ticks * console_link::kTickSeconds), c.text);
  }
}

TEST(NumberDigitsTest, FormsOfOtherValues) {
  struct Case {
    const char* label;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {"whole number keeps its zeros", 1200, "1200"},
      {"point dropped with the fraction", 3.0, "3"},
      {"trailing fraction zeros dropped", 2.50, "2.5"},
      {"lowest plain value", 0.1, ".1"},
      {"just below 0.1", 0.0999, "9.99E-002"},
      {"single digit in exponent form", 0.05, "5E-002"},
      {"rounding to 16 digits", 2.0 / 3.0, ".6666666666666666"},
      {"rounding up at the 16th digit", 5.0 / 9.0, ".5555555555555556"},
      {"largest plain decimal exponent", 1234567890123456.0, "1234567890123456"},
      {"from 1e16 in exponent form", 1e16, "1E+016"},
      {"large with digits", 1.234e20, "1.234E+020"},
      {"negative", -2.5, "-2.5"},
      {"negative in exponent form", -0.0125, "-1.25E-002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(NumberDigits(c.value), c.text);
  }
}

TEST(NumberTextTest, SignPositionDigitsAndOneTrailingSpace) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {53, " 53 "}, {-2, "-2 "}, {0, " 0 "}, {0.5, " .5 "}, {-0.5, "-.5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(NumberText(c.value), c.text);
  }
}

}  // namespace
