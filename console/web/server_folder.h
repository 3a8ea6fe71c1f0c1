#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The folder of a server's own that holds its run folders, held by a lock on
// a file in it for as long as the server runs. A folder whose lock nobody
// holds is a dead server's, with the records of its runs: it is removed.
namespace console::web {

class ServerFolder {
 public:
  // The service's runtime folder where `runtime` names one, else a new
  // folder under `temp`; first removes what servers no longer running left
  // there. Null with the reason in `why`, such as another live server
  // holding the runtime folder.
  static std::optional<ServerFolder> Hold(const std::optional<std::filesystem::path>& runtime,
                                          const std::filesystem::path& temp, std::string& why);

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
