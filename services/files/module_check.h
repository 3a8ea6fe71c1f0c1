#pragma once

#include <string>

#include "services/errors/error_numbers.h"

namespace services::files {

// No error when the file of that name in the current directory is a module
// program the hand-over can load, else the error number that says why not. A module
// program is an executable for this machine (ELF), or a script starting "#!",
// with execute permission.
errors::ErrorNumber CheckModule(const std::string& name);

// The part of the check that the contents of the open file `fd` decide.
errors::ErrorNumber CheckModuleContents(int fd);

}  // namespace services::files
