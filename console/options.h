#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/backend_factory.h"
#include "console/host/clock.h"
#include "console/terminal/probe.h"
#include "console/web/address.h"

namespace console {

struct Options {
  BackendKind backend = BackendKind::Default;
  std::optional<std::string> script;
  host::DateAndTicks start;
  std::optional<std::chrono::seconds> timeout;
  terminal::FormChoice form = terminal::FormChoice::Auto;  // of the terminal
  std::optional<web::ListenAddress> web;                   // serve the lessons to web browsers
  std::optional<std::string> token;
  int maxRuns = 64;
  std::chrono::minutes idleLimit{30};
  std::chrono::milliseconds resumeLimit{std::chrono::minutes(10)};
  bool help = false;
  bool version = false;
  std::vector<std::string> program;  // the program file and its arguments
};

// Chooses the terminal's form where --form does not, for desktop entries and SSH set-ups.
inline constexpr const char* kFormVariable = "CONSOLE_FORM";

// The command line without the console's own name, and the value of
// kFormVariable where it is set; an error message on a bad option.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& arguments,
                                                const char* formVariable = nullptr);

extern const char* const kUsage;

}  // namespace console
