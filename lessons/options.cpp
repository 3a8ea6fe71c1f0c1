/*
 * Walks the arguments once, left to right, filling an Options; a repeated --shared keeps the last
 * folder.
 */
#include "lessons/options.h"

namespace lessons {

console_link::Result<Options, console_link::Refusal> ParseOptions(
    const std::vector<std::string>& arguments) {
  Options options;
  for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
    if (*argument == "--") {
      // Taken unchecked, so a --help after -- goes to the console.
      options.consoleOptions.assign(argument + 1, arguments.end());
      break;
    }
    if (*argument == "--help" || *argument == "-h") {
      options.help = true;
    } else if (*argument == "--on-screen") {
      options.onScreen = true;
    } else if (*argument == "--version") {
      options.version = true;
    } else if (*argument == "--shared") {
      // Steps onto the folder's word, so `--shared --help` names a folder "--help"; the end test
      // must come before the dereference.
      if (++argument == arguments.end() || argument->empty())
        return console_link::Refusal{"--shared needs a folder"};
      options.shared = *argument;
    } else {
      return console_link::Refusal{"unknown option " + *argument};
    }
  }
  return options;
}

}  // namespace lessons
