/*
 * Formats an error number as the report text and as a process exit status.
 */
#include "services/errors/error_report.h"

#include "services/numbers/number_text.h"

namespace services::errors {

std::string ErrorReportText(ErrorNumber error, int place) {
  int number = error.number();
  std::string text = "Error" + numbers::NumberText(number);
  if (number < 256) text += " at pgm-ctr:" + numbers::NumberText(place);
  return text;
}

int ExitStatusFor(ErrorNumber error) {
  int number = error.number();
  // Zero and negative numbers give 255 too, so the status is never 0.
  return number >= 1 && number <= 255 ? number : 255;
}

}  // namespace services::errors
