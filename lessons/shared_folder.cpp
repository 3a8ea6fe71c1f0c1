/*
 * Settles which shared folder to use, returning at the first source that names one. Files are read
 * through the caller's `read`, and only when neither option nor variable gave a folder. The
 * source's name travels with the folder, for RefreshStudentFolder's messages.
 */
#include "lessons/shared_folder.h"

#include "lessons/config_file.h"

namespace lessons {
namespace {

// Links in the student's folder point here, so the folder is made absolute
// against where the command was started.
std::filesystem::path Absolute(const std::string& folder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  // On failure the folder stays as given; otherwise ../b from /home/a becomes /home/b, by text
  // alone, without following links.
  return error ? std::filesystem::path(folder) : absolute.lexically_normal();
}

}  // namespace

std::vector<std::filesystem::path> ConfigFiles(const Environment& environment) {
  return console_link::ConfigFiles(environment.configHome, environment.home,
                                   environment.configDirs);
}

console_link::Result<SharedFolder, console_link::Refusal> ChooseSharedFolder(
    const Options& options, const Environment& environment, const std::filesystem::path& demo,
    const ReadFile& read) {
  if (options.shared) return SharedFolder{Absolute(*options.shared), "--shared"};
  if (environment.shared && !environment.shared->empty())
    return SharedFolder{Absolute(*environment.shared), "LESSONS_SHARED"};
  for (const std::filesystem::path& file : ConfigFiles(environment)) {
    auto text = read(file);
    // An error ends the search here, while an empty optional, a file that is not there, moves on
    // to the next.
    if (!text) return text.error();
    if (!*text) continue;
    auto parsed = ParseConfig(**text);
    if (!parsed)
      return console_link::Refusal{file.string() + " line " + std::to_string(parsed.error().line) +
                                   ": " + parsed.error().message};
    if (*parsed) return SharedFolder{**parsed, file.string()};
  }
  return SharedFolder{demo, "the demo lessons installed with the program"};
}

}  // namespace lessons
