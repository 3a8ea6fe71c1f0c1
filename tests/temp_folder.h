#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

// Runs a test inside a new empty folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lessons-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempFolder() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // A new folder inside, numbered, with the permissions `perms`: one for each
  // case of a table.
  std::filesystem::path CaseFolder(std::filesystem::perms perms) {
    const std::filesystem::path folder = path_ / std::to_string(++cases_);
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, perms);
    return folder;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  int cases_ = 0;
};
