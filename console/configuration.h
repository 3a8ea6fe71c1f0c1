#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "console/options.h"
#include "console_link/system_error.h"

// The web server's settings in the lessons' configuration file: each key is
// the name of its long option, and its value is checked as the option's is.
namespace console {

// A configuration file that is there, and its text.
struct ConfigText {
  std::filesystem::path file;
  std::string text;
};

enum class ConfigUse {
  Server,   // all of the web settings
  Address,  // only the address, for --web-url
  Records,  // only where the class records are, for --records
};

// The options the files' settings give, over the defaults and the address
// kConfiguredAddress, for the command line to be read over. Of each key the
// first file that sets it counts, and in it its last line. A bad line or
// value is one line that names the file and the line.
console_link::Result<Options, console_link::Refusal> ConfiguredOptions(
    const std::vector<ConfigText>& files, ConfigUse use);

}  // namespace console
