#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "console_link/system_error.h"

// The folder of a server's own that holds its run folders, held by a lock on
// a file in it for as long as the server runs. A folder whose lock nobody
// holds is a dead server's, with the records of its runs: they are taken,
// and it is removed.
namespace console::web {

class ServerFolder {
 public:
  // The service's runtime folder where `runtime` names one, else a new
  // folder under `temp`; first removes what servers no longer running left
  // there, each run folder shown to `leftBehind` first. Refused, for one,
  // where another live server holds the runtime folder.
  static console_link::Result<ServerFolder, console_link::Refusal> Hold(
      const std::optional<std::filesystem::path>& runtime, const std::filesystem::path& temp,
      const std::function<void(const std::filesystem::path& runFolder)>& leftBehind = {});

  ServerFolder(ServerFolder&& other) noexcept;
  ServerFolder& operator=(ServerFolder&&) = delete;
  // Removes the folder made under the temporary folder; the runtime folder is the service's.
  ~ServerFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  ServerFolder(std::filesystem::path path, int lock, bool made)
      : path_(std::move(path)), lock_(lock), made_(made) {}

  std::filesystem::path path_;
  int lock_;
  bool made_;
};

}  // namespace console::web
