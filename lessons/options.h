#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lessons {

struct Options {
  std::optional<std::string> shared;        // --shared FOLDER
  std::vector<std::string> consoleOptions;  // everything after --
  bool onScreen = false;                    // --on-screen
  bool help = false;
  bool version = false;
};

inline constexpr const char* kUsage =
    "usage: lessons [--shared FOLDER] [--on-screen] [-- CONSOLE-OPTIONS...]\n"
    "Makes or refreshes your own lesson folder, links the lesson modules of the\n"
    "shared lesson folder into it, and starts the lessons there.\n"
    "\n"
    "  --shared FOLDER  the shared lesson folder, holding the module files\n"
    "  --on-screen      show a failure on the lessons' screen too, until a key\n"
    "  --help           show this help\n"
    "  --version        show the version\n"
    "  --               what follows goes to the console, e.g. -- --terminal\n"
    "\n"
    "The shared folder is the one --shared names, else LESSONS_SHARED, else the\n"
    "line 'shared = FOLDER' of lessons/lessons.conf in $XDG_CONFIG_HOME (~/.config),\n"
    "then in each of $XDG_CONFIG_DIRS (/etc/xdg), else the demo lessons installed\n"
    "with the program. Your lesson folder is $XDG_DATA_HOME/lessons\n"
    "(~/.local/share/lessons).\n";

// The options, or the message of the first bad one.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& arguments);

}  // namespace lessons
