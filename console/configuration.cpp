/*
 * Turns the texts of the configuration files into Options in two passes. The first parses each
 * file, checks its settings and gathers one value per key; the second applies the gathered values
 * over the defaults, leaving out those `use` does not ask for. The first bad line found ends the
 * work with a Refusal.
 */
#include "console/configuration.h"

#include <map>

#include "console_link/config_file.h"

namespace console {

console_link::Result<Options, console_link::Refusal> ConfiguredOptions(
    const std::vector<ConfigText>& files, ConfigUse use) {
  std::map<std::string, std::pair<const OptionSpec*, std::string>> chosen;
  for (const ConfigText& config : files) {
    auto settings = console_link::ParseConfig(config.text);
    auto where = [&](int line) { return config.file.string() + " line " + std::to_string(line); };
    if (!settings)
      return console_link::Refusal{where(settings.error().line) + ": " + settings.error().message};
    std::map<std::string, std::pair<const OptionSpec*, std::string>> own;
    for (const console_link::ConfigSetting& setting : *settings) {
      const OptionSpec* option = FindSetting(setting.key);
      if (option == nullptr)
        return console_link::Refusal{where(setting.line) + ": unknown setting '" + setting.key +
                                     "'"};
      // The value is tried on a throwaway Options, so a bad one is refused even where an earlier
      // file or `use` would leave it out.
      Options checked;
      if (auto needs = option->set(checked, setting.value))
        return console_link::Refusal{where(setting.line) + ": " + setting.key + " needs " + *needs};
      own[setting.key] = {option, setting.value};
    }
    chosen.merge(own);  // keys the files before set stay as they were
  }
  Options options;
  options.web = web::ParseListenAddress(kConfiguredAddress);
  for (const auto& [key, setting] : chosen) {
    if (use == ConfigUse::Address && key != "web") continue;
    if (use == ConfigUse::Records && !IsRecordsPlace(*setting.first)) continue;
    setting.first->set(options, setting.second);
  }
  return options;
}

}  // namespace console
