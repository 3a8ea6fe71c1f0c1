#include "lessons/shared_folder.h"

#include "lessons/config_file.h"

namespace lessons {
namespace {

constexpr const char* kConfigFile = "lessons/lessons.conf";
constexpr const char* kSystemConfigFolder = "/etc/xdg";

bool IsAbsolute(const std::optional<std::string>& folder) {
  return folder && !folder->empty() && folder->front() == '/';
}

// Links in the student's folder point here, so the folder is made absolute
// against where the command was started.
std::filesystem::path Absolute(const std::string& folder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return error ? std::filesystem::path(folder) : absolute.lexically_normal();
}

}  // namespace

std::vector<std::filesystem::path> ConfigFiles(const Environment& environment) {
  std::vector<std::filesystem::path> files;
  if (IsAbsolute(environment.configHome)) {
    files.push_back(std::filesystem::path(*environment.configHome) / kConfigFile);
  } else if (IsAbsolute(environment.home)) {
    files.push_back(std::filesystem::path(*environment.home) / ".config" / kConfigFile);
  }
  std::string folders = environment.configDirs.value_or("");
  if (folders.empty()) folders = kSystemConfigFolder;
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::optional<std::string> folder = folders.substr(start, end - start);
    if (IsAbsolute(folder)) files.push_back(std::filesystem::path(*folder) / kConfigFile);
    start = end + 1;
  }
  return files;
}

console_link::Result<SharedFolder, std::string> ChooseSharedFolder(
    const Options& options, const Environment& environment, const std::filesystem::path& demo,
    const ReadFile& read) {
  if (options.shared) return SharedFolder{Absolute(*options.shared), "--shared"};
  if (environment.shared && !environment.shared->empty())
    return SharedFolder{Absolute(*environment.shared), "LESSONS_SHARED"};
  for (const std::filesystem::path& file : ConfigFiles(environment)) {
    const std::optional<std::string> text = read(file);
    if (!text) continue;
    auto parsed = ParseConfig(*text);
    if (!parsed)
      return file.string() + " line " + std::to_string(parsed.error().line) + ": " +
             parsed.error().message;
    if (*parsed) return SharedFolder{**parsed, file.string()};
  }
  return SharedFolder{demo, "the demo lessons installed with the program"};
}

}  // namespace lessons
