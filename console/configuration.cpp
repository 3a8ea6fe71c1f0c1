#include "console/configuration.h"

#include <map>
#include <optional>

#include "console/options.h"
#include "console_link/config_file.h"

namespace console {
namespace {

// The value's own message from the option parser, which checks it as it
// would on the command line, with the option's dashes taken off; none where
// the value is good.
std::optional<std::string> ValueError(const console_link::ConfigSetting& setting) {
  const std::string option = "--" + setting.key;
  auto parsed = ParseOptions({"--web-config", option, setting.value, "program"});
  auto* error = std::get_if<std::string>(&parsed);
  if (error == nullptr) return std::nullopt;
  if (error->starts_with(option)) return error->substr(2);
  return *error;
}

}  // namespace

std::variant<std::vector<std::string>, std::string> ConfiguredOptions(
    const std::vector<ConfigText>& files, ConfigUse use) {
  std::map<std::string, std::string> chosen;
  for (const ConfigText& config : files) {
    auto settings = console_link::ParseConfig(config.text);
    auto where = [&](int line) { return config.file.string() + " line " + std::to_string(line); };
    if (!settings) return where(settings.error().line) + ": " + settings.error().message;
    std::map<std::string, std::string> own;
    for (const console_link::ConfigSetting& setting : *settings) {
      if (auto error = ValueError(setting)) return where(setting.line) + ": " + *error;
      own[setting.key] = setting.value;
    }
    chosen.merge(own);  // keys the files before set stay as they were
  }
  std::vector<std::string> words{"--web", kConfiguredAddress};
  for (const auto& [key, value] : chosen) {
    if (use == ConfigUse::Address && key != "web") continue;
    words.insert(words.end(), {"--" + key, value});
  }
  return words;
}

}  // namespace console
