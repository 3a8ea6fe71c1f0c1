/*
 * Leaves the syntax to the console_link parser, passes its error on unchanged, and lets each later
 * "shared" setting overwrite the earlier.
 */
#include "lessons/config_file.h"

namespace lessons {

console_link::Result<std::optional<std::string>, ConfigError> ParseConfig(std::string_view text) {
  auto settings = console_link::ParseConfig(text);
  if (!settings) return settings.error();
  std::optional<std::string> shared;
  for (const console_link::ConfigSetting& setting : *settings)
    if (setting.key == "shared") shared = setting.value;
  return shared;
}

}  // namespace lessons
