#include "lessons/config_file.h"

namespace lessons {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// Hand-written: one key in a line-based file needs no configuration library.
console_link::Result<std::optional<std::string>, ConfigError> ParseConfig(std::string_view text) {
  std::optional<std::string> shared;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return ConfigError{number, "expected 'shared = FOLDER'"};
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (key != "shared") return ConfigError{number, "unknown setting '" + std::string(key) + "'"};
    if (value.empty() || value.front() != '/')
      return ConfigError{number, "the shared folder must be an absolute path"};
    shared = std::string(value);
  }
  return shared;
}

}  // namespace lessons
