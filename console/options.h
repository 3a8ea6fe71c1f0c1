#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/backend_factory.h"
#include "console/host/clock.h"

namespace console {

struct Options {
  BackendKind backend = BackendKind::Default;
  std::optional<std::string> script;
  ClockReading start;
  std::optional<std::chrono::seconds> timeout;
  bool help = false;
  bool version = false;
  std::vector<std::string> program;  // the program file and its arguments
};

// The command line without the console's own name; an error message on a bad option.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& arguments);

extern const char* const kUsage;

}  // namespace console
