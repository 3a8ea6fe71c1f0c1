/*
 * Maps a run folder to a socket name beside it and back, and listens there. Listen needs the
 * process to be in the run folder already, and clears a leftover name first, since bind refuses
 * one that exists. The object then owns descriptor and file together.
 */
#include "console/web/host_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "console_link/retry.h"

namespace console::web {
namespace {

constexpr std::string_view kSocketPrefix = "host-";
// A server connecting and a host that has not yet seen its server go: a few wait.
constexpr int kWaitingServers = 4;

}  // namespace

std::filesystem::path HostSocketPath(const std::filesystem::path& folder) {
  return folder.parent_path() / (std::string(kSocketPrefix) + folder.filename().string());
}

// Undoes HostSocketPath's naming: "host-ab" gives "ab", while a bare "host-" gives nothing.
std::optional<std::string> RunFolderOfSocket(std::string_view name) {
  if (!name.starts_with(kSocketPrefix) || name.size() == kSocketPrefix.size()) return std::nullopt;
  return std::string(name.substr(kSocketPrefix.size()));
}

console_link::Result<HostSocket> HostSocket::Listen(const std::filesystem::path& folder) {
  // Named from the run folder, the host's working folder, the address stays short
  // however deep the server's folder lies.
  std::string relative = "../" + HostSocketPath(folder).filename().string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too, as the terminating null needs the last byte.
  if (relative.size() >= sizeof(address.sun_path))
    return console_link::SystemError{"bind", ENAMETOOLONG};
  std::memcpy(address.sun_path, relative.c_str(), relative.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return console_link::SystemError::Last("socket");
  ::unlink(relative.c_str());
  // bind creates the file under this mask, leaving access to its owner alone; the mask is
  // process-wide, so it is put back at once.
  mode_t mask = ::umask(0077);
  bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::umask(mask);
  if (!bound || ::listen(fd, kWaitingServers) != 0) {
    // Taken before close and unlink, which may overwrite errno.
    console_link::SystemError error = console_link::SystemError::Last(bound ? "listen" : "bind");
    ::close(fd);
    if (bound) ::unlink(relative.c_str());
    return error;
  }
  return HostSocket(HostSocketPath(folder), fd);
}

HostSocket::HostSocket(HostSocket&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  // Keeps the moved-from object's destructor from closing the descriptor and unlinking the file.
  other.fd_ = -1;
}

HostSocket::~HostSocket() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

int HostSocket::Accept() const {
  return console_link::RetryOnInterrupt(
      [this] { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); });
}

}  // namespace console::web
