#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console_link/system_error.h"

// The folder of a server's own that holds its run folders, held by a lock on
// a file in it for as long as the server runs. A folder whose lock nobody
// holds is a dead server's, with the records of its runs: they are taken,
// and it is removed. The service's runtime folder stays, for the next server
// to take back the runs that outlived the last one, and the records of those
// that ended meanwhile.
namespace console::web {

// The service's runtime folder, as its unit names it (RuntimeDirectory=).
inline constexpr const char* kServiceRuntimeFolder = "/run/lessons-web";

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
  // Removes the folder made under the temporary folder, and the served URL
  // from the runtime folder, which is the service's.
  ~ServerFolder();

  const std::filesystem::path& path() const { return path_; }
  // Whether the folder outlives the server: the runtime folder does.
  bool Lasting() const { return !made_; }

 private:
  ServerFolder(std::filesystem::path path, int lock, bool made)
      : path_(std::move(path)), lock_(lock), made_(made) {}

  std::filesystem::path path_;
  int lock_;
  bool made_;
};

// Leaves the URL served, with its token, in the server's `folder` for
// `console --web-url` to read: readable by this user only, and whole or not
// there. The ServerFolder removes it when the server stops.
console_link::Result<void> WriteServedUrl(const std::filesystem::path& folder,
                                          std::string_view url);

// The URLs that the live servers, the service's in the runtime folder
// `service` and this user's under `temp`, left in their folders; those this
// user cannot read are passed over.
std::vector<std::string> LiveServersUrls(const std::filesystem::path& service,
                                         const std::filesystem::path& temp);

}  // namespace console::web
