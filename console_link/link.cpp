/*
 * Builds the shared memory, key pipe and request socket that join a host to a program, and carries
 * requests over them. CreateLink makes both ends, Encode turns the program's three descriptor
 * numbers into text, and Decode reads them back. MapVideoMemory maps the video descriptor, and
 * Call does one send and one receive on the control socket.
 */
#include "console_link/link.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "console_link/retry.h"

namespace console_link {
namespace {

void CloseAll(std::initializer_list<int> fds) {
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
}

bool ParseInt(const char*& p, const char* end, int& out) {
  auto [next, ec] = std::from_chars(p, end, out);
  if (ec != std::errc() || out < 0) return false;
  p = next;
  return true;
}

}  // namespace

Result<NewLink> CreateLink() {
  int video = ::memfd_create("video", MFD_CLOEXEC);
  if (video < 0) return SystemError::Last("memfd_create");
  // A new memfd is empty, and touching a mapped page past its end raises SIGBUS. Growing it fills
  // it with zeros, so the mode starts as Text.
  if (::ftruncate(video, sizeof(VideoMemory)) != 0) {
    // The error is taken before CloseAll, because close may change errno.
    auto error = SystemError::Last("ftruncate");
    CloseAll({video});
    return error;
  }
  int keys[2];
  if (::pipe2(keys, O_CLOEXEC) != 0) {
    auto error = SystemError::Last("pipe2");
    CloseAll({video});
    return error;
  }
  int control[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
    auto error = SystemError::Last("socketpair");
    CloseAll({video, keys[0], keys[1]});
    return error;
  }
  // A key poll never waits, and the host never blocks on a full pipe.
  ::fcntl(keys[0], F_SETFL, O_NONBLOCK);
  ::fcntl(keys[1], F_SETFL, O_NONBLOCK);
  // A duplicate shares its open file description, so the O_NONBLOCK set on the read end holds for
  // keysForHost too.
  int videoForProgram = ::fcntl(video, F_DUPFD_CLOEXEC, 0);
  int keysForHost = ::fcntl(keys[0], F_DUPFD_CLOEXEC, 0);
  NewLink link;
  link.host = {video, keys[1], control[0]};
  link.program = {videoForProgram, keys[0], control[1]};
  link.keysReadByHost = keysForHost;
  return link;
}

std::string Encode(const Descriptors& program) {
  return std::to_string(program.video) + "," + std::to_string(program.keys) + "," +
         std::to_string(program.control);
}

std::optional<Descriptors> Decode(const char* text) {
  if (text == nullptr) return std::nullopt;
  const char* p = text;
  const char* end = text + std::strlen(text);
  Descriptors d;
  // The test for the end comes before the comma is read. "3,4,5" gives 3, 4 and 5, while "3,4"
  // stops here for want of a second comma and "3,4,5," fails on the text left over.
  if (!ParseInt(p, end, d.video) || p == end || *p++ != ',') return std::nullopt;
  if (!ParseInt(p, end, d.keys) || p == end || *p++ != ',') return std::nullopt;
  if (!ParseInt(p, end, d.control) || p != end) return std::nullopt;
  return d;
}

Result<VideoMemory*> MapVideoMemory(int fd) {
  void* memory = ::mmap(nullptr, sizeof(VideoMemory), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return SystemError::Last("mmap");
  return static_cast<VideoMemory*>(memory);
}

bool Call(int control, const RequestMessage& request, Reply& reply) {
  ssize_t sent =
      RetryOnInterrupt([&] { return ::send(control, &request, sizeof request, MSG_NOSIGNAL); });
  if (sent != static_cast<ssize_t>(sizeof request)) return false;
  ssize_t got = RetryOnInterrupt([&] { return ::recv(control, &reply, sizeof reply, 0); });
  return got == static_cast<ssize_t>(sizeof reply);
}

}  // namespace console_link
