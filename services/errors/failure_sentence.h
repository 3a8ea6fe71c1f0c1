#pragma once

#include <string>
#include <string_view>

#include "services/errors/error_numbers.h"

// The plain sentence that goes with an error report, for a student who cannot
// look the error number up: what went wrong, naming the file where there is one.
namespace services::errors {

// What the failing operation was doing.
enum class FailedStep {
  Operation,      // a screen, clock or file operation given something it cannot use
  GraphicsMode,   // switching the console to the graphics mode
  Module,         // handing over to a module program file
  LinkedModule,   // handing over to a module file that links to one that is not there
  OutputFile,     // creating, writing or closing an output file
  OutputNotFile,  // creating an output file where a folder, pipe or device stands
};

// For LinkedModule, `file` is the file the link points to.
std::string FailureSentence(ErrorNumber error, FailedStep step, std::string_view file = {});

}  // namespace services::errors
