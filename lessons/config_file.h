#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console_link/system_error.h"

namespace lessons {

struct ConfigError {
  int line;
  std::string message;
};

// A configuration file holds lines "shared = FOLDER", blank lines and comments
// starting with "#". The folder its last such line names, none where no line
// names one, or the first line that is not of this form.
console_link::Result<std::optional<std::string>, ConfigError> ParseConfig(std::string_view text);

}  // namespace lessons
