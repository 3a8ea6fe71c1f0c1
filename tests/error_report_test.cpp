#include "services/errors/error_report.h"

#include <gtest/gtest.h>

namespace services::errors {
namespace {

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
    EXPECT_EQ(ErrorReportText(ErrorNumber(c.number), c.place), c.text);
    EXPECT_EQ(ExitStatusFor(ErrorNumber(c.number)), c.status);
  }
}

}  // namespace
}  // namespace services::errors
