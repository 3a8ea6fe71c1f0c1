#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console_link/system_error.h"
#include "lessons/options.h"

namespace lessons {

// What the lessons command takes from the environment, read once at start.
struct Environment {
  std::optional<std::string> shared = {};      // LESSONS_SHARED
  std::optional<std::string> home = {};        // HOME
  std::optional<std::string> configHome = {};  // XDG_CONFIG_HOME
  std::optional<std::string> configDirs = {};  // XDG_CONFIG_DIRS
  std::optional<std::string> dataHome = {};    // XDG_DATA_HOME
};

// The configuration files in the order they are asked: the user's own, then
// the system's. Relative folders in the XDG variables are ignored.
std::vector<std::filesystem::path> ConfigFiles(const Environment& environment);

// The shared lesson folder, and what chose it, for messages.
struct SharedFolder {
  std::filesystem::path folder;
  std::string chosenBy;
};

// The contents of a file, none where it is not there, or one line why it
// cannot be read.
using ReadFile =
    std::function<console_link::Result<std::optional<std::string>, console_link::Refusal>(
        const std::filesystem::path&)>;

// From the option, else the environment variable, else the first
// configuration file that names one, else the demo lessons. A bad
// configuration file is an error that names the file and the line; one that
// is there but cannot be read, such as a folder or a pipe, names the file.
console_link::Result<SharedFolder, console_link::Refusal> ChooseSharedFolder(
    const Options& options, const Environment& environment, const std::filesystem::path& demo,
    const ReadFile& read);

}  // namespace lessons
