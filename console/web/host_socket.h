#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console_link/system_error.h"

// Where a run's host waits for a new server when its own has died without
// ending the run: a Unix socket of its own beside the run's folder, in the
// server's folder, which only the server's user may enter and which the run's
// program, kept to its run folder and refused every new socket, cannot reach.
namespace console::web {

// The socket of the host of the run in `folder`.
std::filesystem::path HostSocketPath(const std::filesystem::path& folder);
// The name of the run folder whose host listens at the socket named `name`;
// nothing for a name that is no host's socket.
std::optional<std::string> RunFolderOfSocket(std::string_view name);

// The host's listening socket, removed when it goes.
class HostSocket {
 public:
  // Listens at the socket of the run in `folder`, the host's working folder.
  static console_link::Result<HostSocket> Listen(const std::filesystem::path& folder);

  HostSocket(HostSocket&& other) noexcept;
  HostSocket& operator=(HostSocket&&) = delete;
  ~HostSocket();

  int fd() const { return fd_; }
  // The connection of a server that has come, or -1.
  int Accept() const;

 private:
  HostSocket(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_;
};

// What a host needs to outlive its server.
struct Outliving {
  HostSocket socket;
  std::chrono::milliseconds limit;  // how long it waits for a new server
  bool abandoned = false;           // the run ended for want of one
};

}  // namespace console::web
