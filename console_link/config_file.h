#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console_link/system_error.h"

// The lessons' configuration file, `lessons/lessons.conf` in the XDG
// configuration folders: read by the lessons command for the shared lesson
// folder, and by the web server for its address, lesson folder, limits and
// class records.
namespace console_link {

inline constexpr const char* kConfigFile = "lessons/lessons.conf";

// A few lines of settings: a file larger than this is refused, not read.
inline constexpr std::size_t kLargestConfigFile = 64 * 1024;

// One line "KEY = VALUE" of a file, blanks around both taken off.
struct ConfigSetting {
  std::string key;
  std::string value;
  int line;
};

struct ConfigError {
  int line;
  std::string message;
};

// The keys a file may set: "shared", and the web server's "web",
// "max-runs", "web-loops", "idle-minutes" and "resume-minutes", with the limits and the
// network of its runs, "run-processes", "run-memory", "run-file-size",
// "run-folder-size" and "run-network", and those of its class records,
// "records", "records-days" and "records-password-file".
bool IsConfigKey(std::string_view key);

// The settings of a file of such lines, blank lines and comments starting
// with "#", in the file's order, a byte-order mark at its start passed over; or the first line that
// is not of this form, names an unknown key or a shared folder that is no absolute path. Each
// reader checks the values of the keys it uses.
Result<std::vector<ConfigSetting>, ConfigError> ParseConfig(std::string_view text);

// The text of the configuration file `file`, none where it is not there, or
// one line naming it where it is there but cannot be read: a folder, a pipe
// or a device in its place is said, never waited on nor passed over.
Result<std::optional<std::string>, Refusal> ReadConfigFile(const std::filesystem::path& file);

// The configuration files in the order they are asked: the user's own, in
// $XDG_CONFIG_HOME or else ~/.config, then each of $XDG_CONFIG_DIRS (default
// /etc/xdg). Relative folders are ignored.
std::vector<std::filesystem::path> ConfigFiles(const std::optional<std::string>& configHome,
                                               const std::optional<std::string>& home,
                                               const std::optional<std::string>& configDirs);

}  // namespace console_link
