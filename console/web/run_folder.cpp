/*
 * Lays out a run folder as a new directory of symbolic links into the lesson folder, and hands it
 * back complete or removes it again and returns a Refusal.
 */
#include "console/web/run_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "console_link/record_file.h"

namespace console::web {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool IsRecordFileName(std::string_view name) {
  std::string_view record = console_link::kLessonRecordFile;
  // The sizes are compared first because std::equal gets no end for the record's name. Only `name`
  // is put in upper case, so the constant must be in upper case to match.
  return name.size() == record.size() &&
         std::equal(name.begin(), name.end(), record.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

console_link::Result<fs::path, console_link::Refusal> MakeRunFolder(const fs::path& lessons,
                                                                    const fs::path& parent) {
  std::string pattern = (parent / (std::string(kRunPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return console_link::Refusal{"cannot make a run folder in " + parent.string() + ": " +
                                 std::strerror(errno)};
  fs::path folder = pattern;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(lessons, error)) {
    fs::path name = entry.path().filename();
    if (IsRecordFileName(name.string())) continue;
    // A relative target would be looked up from the run folder, so it is made absolute.
    fs::create_symlink(fs::absolute(entry.path()), folder / name, error);
    if (error) break;
  }
  if (error) {
    RemoveRunFolder(folder);
    return console_link::Refusal{"cannot lay out the run folder " + folder.string() + ": " +
                                 error.message()};
  }
  return folder;
}

void RemoveRunFolder(const fs::path& folder) {
  std::error_code ignored;
  // remove_all deletes a symbolic link itself and does not follow it.
  fs::remove_all(folder, ignored);
}

}  // namespace console::web
