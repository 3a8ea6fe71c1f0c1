/*
 * Holds the parsed command line as plain data, with the help text beside it. ParseOptions fills
 * Options, and ChooseSharedFolder reads only the folder from it.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console_link/system_error.h"

namespace lessons {

struct Options {
  // Empty when the option was not given; ParseOptions refuses an empty folder name.
  std::optional<std::string> shared;        // --shared FOLDER
  std::vector<std::string> consoleOptions;  // everything after --
  bool onScreen = false;                    // --on-screen
  // Setting this does not end the parse, so a bad option after --help is still refused.
  bool help = false;
  bool version = false;
};

inline constexpr const char* kUsage =
    "usage: lessons [--shared FOLDER] [--on-screen] [-- CONSOLE-OPTIONS...]\n"
    "Starts the lessons in your own lesson folder, linked to the shared one.\n"
    "\n"
    "  --shared FOLDER  the shared lesson folder, holding the module files\n"
    "  --on-screen      show a failure on the lessons' screen too, until a key\n"
    "  --               what follows goes to the console, e.g. -- --terminal\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n"
    "\n"
    "See 'man lessons' for details.\n";

// The options, or the message of the first bad one.
console_link::Result<Options, console_link::Refusal> ParseOptions(
    const std::vector<std::string>& arguments);

}  // namespace lessons
