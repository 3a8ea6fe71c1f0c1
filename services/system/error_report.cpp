/*
 * Turns an error into its report line and exit status, both resting on its number.
 */
#include "services/system/error_report.h"

#include "services/system/number_text.h"

namespace services::system {

std::string ErrorReportText(ErrorNumber error, int place) {
  int number = error.number();
  std::string text = "Error" + NumberText(number);
  if (number < 256) text += " at pgm-ctr:" + NumberText(place);
  return text;
}

int ExitStatusFor(ErrorNumber error) {
  int number = error.number();
  // Zero, negatives and 256 upward become 255, so an error never exits with 0.
  return number >= 1 && number <= 255 ? number : 255;
}

}  // namespace services::system
