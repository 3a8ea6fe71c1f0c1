#pragma once

#include <string>

#include "console_link/system_error.h"

// Reading the headless script file.
namespace console::headless {

// The largest script read: far more than any run needs.
inline constexpr std::size_t kLargestScript = 1 << 20;

struct ScriptFileError {
  std::string message;  // one line, naming the file
};

// The whole of the script file at `path`; why not where it is no regular file
// that can be read, or is larger than kLargestScript.
console_link::Result<std::string, ScriptFileError> ReadScriptFile(const std::string& path);

}  // namespace console::headless
