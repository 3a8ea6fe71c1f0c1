#include "services/system/error_report.h"

#include "services/system/number_text.h"

namespace services::system {

std::string ErrorReportText(int number, int place) {
  std::string text = "Error" + NumberText(number);
  if (number < 256) text += " at pgm-ctr:" + NumberText(place);
  return text;
}

int ExitStatusFor(int number) {
  return number >= 1 && number <= 255 ? number : 255;
}

}  // namespace services::system
