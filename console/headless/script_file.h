#pragma once

#include <string>

#include "console_link/system_error.h"

// Reading the headless script file.
namespace console::headless {

// The largest script read: far more than any run needs.
inline constexpr std::size_t kLargestScript = 1 << 20;

// The whole of the script file at `path`; one line naming it where it is no
// regular file that can be read, or is larger than kLargestScript.
console_link::Result<std::string, console_link::Refusal> ReadScriptFile(const std::string& path);

}  // namespace console::headless
