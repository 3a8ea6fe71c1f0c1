#pragma once

#include <string>

#include "services/errors/error_numbers.h"

namespace services::errors {

// "Error 53  at pgm-ctr: 17 ", or "Error 258 " for numbers of 256 and above.
std::string ErrorReportText(ErrorNumber error, int place);

// The exit status after an error report: the number where it fits, else 255.
int ExitStatusFor(ErrorNumber error);

}  // namespace services::errors
