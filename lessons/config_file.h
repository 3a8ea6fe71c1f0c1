#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console_link/config_file.h"
#include "console_link/system_error.h"

namespace lessons {

using console_link::ConfigError;

// The shared folder the last "shared = FOLDER" line of a configuration file
// names, none where no line names one, or the file's first bad line. The web
// server's settings are left to it.
console_link::Result<std::optional<std::string>, ConfigError> ParseConfig(std::string_view text);

}  // namespace lessons
