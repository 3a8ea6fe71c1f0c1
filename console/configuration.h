#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

// The web server's settings in the lessons' configuration file, as the
// options they stand for: each key is the name of its long option.
namespace console {

// A configuration file that is there, and its text.
struct ConfigText {
  std::filesystem::path file;
  std::string text;
};

// Where neither a file nor the command line gives one: every address, so
// the class's devices reach a service started with the defaults.
inline constexpr const char* kConfiguredAddress = "0.0.0.0:8080";

enum class ConfigUse {
  Server,   // all of the web settings
  Address,  // only the address, for --web-url
};

// The options the files' settings stand for, as command-line words to go
// before those given, which then win. Of each key the first file that sets
// it counts, and in it its last line. A bad line or value is an error that
// names the file and the line.
std::variant<std::vector<std::string>, std::string> ConfiguredOptions(
    const std::vector<ConfigText>& files, ConfigUse use);

}  // namespace console
