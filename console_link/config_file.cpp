/*
 * Works out which configuration files to ask, reads one within a size limit, and parses its text
 * into settings. The three steps are separate: ConfigFiles only builds paths from the values it is
 * given, without looking at the disk, and ParseConfig sees only text. Parsing stops at the first
 * bad line and returns its number with a message, so no partial settings come back.
 */
#include "console_link/config_file.h"

#include <algorithm>
#include <array>

#include "console_link/small_file.h"

namespace console_link {
namespace {

constexpr const char* kSystemConfigFolder = "/etc/xdg";
// What an editor may put before the first line of a file saved as UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The array size must match the list: spare entries would be empty strings, and IsConfigKey would
// then accept an empty key.
constexpr std::array<std::string_view, 14> kKeys = {"shared",        "web",
                                                    "max-runs",      "web-loops",
                                                    "idle-minutes",  "resume-minutes",
                                                    "run-processes", "run-memory",
                                                    "run-file-size", "run-folder-size",
                                                    "run-network",   "records",
                                                    "records-days",  "records-password-file"};

std::string_view Trimmed(std::string_view text) {
  // The carriage return is in the set so that files with CRLF line ends parse alike.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsAbsolute(const std::optional<std::string>& folder) {
  return folder && !folder->empty() && folder->front() == '/';
}

}  // namespace

bool IsConfigKey(std::string_view key) {
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

// Hand-written: a few keys in a line-based file need no configuration library.
Result<std::vector<ConfigSetting>, ConfigError> ParseConfig(std::string_view text) {
  std::vector<ConfigSetting> settings;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  int number = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number in an error is the line's place in the
    // file.
    ++number;
    const auto end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    // Only the first equals sign splits the line: "records = /a=b" gives the value "/a=b". A line
    // starting with one has an empty key and is refused as unknown.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return ConfigError{number, "expected 'KEY = VALUE'"};
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (!IsConfigKey(key)) return ConfigError{number, "unknown setting '" + std::string(key) + "'"};
    if (value.empty()) return ConfigError{number, std::string(key) + " has no value"};
    if (key == "shared" && value.front() != '/')
      return ConfigError{number, "the shared folder must be an absolute path"};
    // A key set twice yields two entries, in file order; choosing between them is left to the
    // reader.
    settings.push_back({std::string(key), std::string(value), number});
  }
  return settings;
}

Result<std::optional<std::string>, Refusal> ReadConfigFile(const std::filesystem::path& file) {
  return ReadSmallFileIfThere(file, kLargestConfigFile, "");
}

std::vector<std::filesystem::path> ConfigFiles(const std::optional<std::string>& configHome,
                                               const std::optional<std::string>& home,
                                               const std::optional<std::string>& configDirs) {
  std::vector<std::filesystem::path> files;
  // A relative or empty configHome counts as unset, so home is tried next.
  if (IsAbsolute(configHome)) {
    files.push_back(std::filesystem::path(*configHome) / kConfigFile);
  } else if (IsAbsolute(home)) {
    files.push_back(std::filesystem::path(*home) / ".config" / kConfigFile);
  }
  std::string folders = configDirs.value_or("");
  if (folders.empty()) folders = kSystemConfigFolder;
  // Splits at colons: "/a:/b" has size 5, so start goes 0, 3, 6 and the loop ends after two
  // folders. Empty pieces, as from a trailing colon, fail the IsAbsolute test.
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::optional<std::string> folder = folders.substr(start, end - start);
    if (IsAbsolute(folder)) files.push_back(std::filesystem::path(*folder) / kConfigFile);
    start = end + 1;
  }
  return files;
}

}  // namespace console_link
