// Loaded with LD_PRELOAD into a measured run, this library writes a line to the
// file named by BENCH_TRACE for each moment the benchmarks time:
//
//   NANOSECONDS PID request KIND VALUE   a program sends a request to the host
//   NANOSECONDS PID reply KIND 0         the program has the host's answer
//   NANOSECONDS PID tty BYTES 0          a process wrote to a terminal
//   NANOSECONDS PID present BLANK 0      a window frame is presented (BLANK: 1 all black)
//   NANOSECONDS PID peak KB 0            the process image's peak resident set, as it
//                                        ends or replaces itself
//   NANOSECONDS PID keys COUNT 0         how many keys a program image took, as it
//                                        ends or replaces itself
//
// Of the idle requests a program may repeat while it waits for a key, only the
// first after a key or another request is written, so that a long wait costs
// no writes and the figure of idle CPU stays the program's own.
//
// Times are CLOCK_MONOTONIC. It only watches: every call goes on to the real
// function, and errno is left as that function set it.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console_link/link.h"
#include "console_link/protocol.h"

namespace {

constexpr const char* kTraceVariable = "BENCH_TRACE";

std::int64_t Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

template <class Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The console loads SDL with its window module, out of the libraries that
// RTLD_NEXT searches, so SDL's own functions are looked up in SDL itself.
template <class Function>
Function RealSdl(const char* name) {
  if (auto real = Real<Function>(name)) return real;
  void* sdl = ::dlopen(kSdlLibrary, RTLD_LAZY | RTLD_NOLOAD);
  return sdl == nullptr ? nullptr : reinterpret_cast<Function>(::dlsym(sdl, name));
}

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using SendFunction = ssize_t (*)(int, const void*, size_t, int);
using RecvFunction = ssize_t (*)(int, void*, size_t, int);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using PresentFunction = void (*)(SDL_Renderer*);
using UpdateTextureFunction = int (*)(SDL_Texture*, const SDL_Rect*, const void*, int);
using ExecveFunction = int (*)(const char*, char* const[], char* const[]);

WriteFunction RealWrite() {
  static WriteFunction real = Real<WriteFunction>("write");
  return real;
}

// The trace file, opened at the first event of each program image.
int TraceFd() {
  static int fd = [] {
    const char* path = std::getenv(kTraceVariable);
    if (path == nullptr) return -1;
    return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }();
  return fd;
}

// One line, written whole: appends from several processes never interleave.
void Trace(std::int64_t when, const char* event, long first, long second = 0) {
  int fd = TraceFd();
  if (fd < 0) return;
  char line[96];
  int length = std::snprintf(line, sizeof line, "%lld %d %s %ld %ld\n",
                             static_cast<long long>(when), ::getpid(), event, first, second);
  if (length > 0) RealWrite()(fd, line, static_cast<size_t>(length));
}

// The program's ends of the link the host hands it; none in the host, which
// has no link in its environment.
const console_link::Descriptors& ProgramLink() {
  static console_link::Descriptors link;
  if (link.control < 0) {
    if (auto found = console_link::Decode(std::getenv(console_link::kEnvironmentVariable)))
      link = *found;
  }
  return link;
}

int lastRequest = -1;
bool waitingForKey = false;  // an idle request is written, and no key has come since
bool quietReply = false;     // the answer to a request left unwritten
bool lastPictureBlank = true;
long keysRead = 0;  // records read from the key pipe, less those given back

// Whether every pixel of a 32-bit picture is black.
bool IsBlank(const void* pixels, int pitch, int rows) {
  const auto* bytes = static_cast<const std::uint8_t*>(pixels);
  for (int y = 0; y < rows; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(bytes + y * pitch);
    for (int x = 0; x < console_link::kWidth; ++x)
      if ((row[x] & 0xFFFFFF) != 0) return false;
  }
  return true;
}

// VmHWM from the process's status file, in KB; 0 where it cannot be read.
long PeakResidentKb() {
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char status[4096];
  ssize_t got = ::read(fd, status, sizeof status - 1);
  ::close(fd);
  if (got <= 0) return 0;
  status[got] = '\0';
  const char* field = std::strstr(status, "VmHWM:");
  return field == nullptr ? 0 : std::strtol(field + std::strlen("VmHWM:"), nullptr, 10);
}

void TracePeak() {
  int saved = errno;
  Trace(Now(), "peak", PeakResidentKb());
  if (ProgramLink().keys >= 0) Trace(Now(), "keys", keysRead);
  errno = saved;
}

[[gnu::destructor]] void TracePeakAtExit() {
  TracePeak();
}

}  // namespace

extern "C" {

int execve(const char* path, char* const argv[], char* const envp[]) {
  static ExecveFunction real = Real<ExecveFunction>("execve");
  TracePeak();
  return real(path, argv, envp);
}

ssize_t send(int fd, const void* buffer, size_t length, int flags) {
  static SendFunction real = Real<SendFunction>("send");
  if (fd == ProgramLink().control && length == sizeof(console_link::RequestMessage)) {
    int saved = errno;
    const auto* message = static_cast<const console_link::RequestMessage*>(buffer);
    lastRequest = static_cast<int>(message->kind);
    if (message->kind == console_link::Request::UnreadKeys)
      keysRead -= static_cast<long>(message->value);
    bool idle = message->kind == console_link::Request::Idle;
    quietReply = idle && waitingForKey;
    waitingForKey = idle;
    if (!quietReply) Trace(Now(), "request", lastRequest, static_cast<long>(message->value));
    errno = saved;
  }
  return real(fd, buffer, length, flags);
}

ssize_t recv(int fd, void* buffer, size_t length, int flags) {
  static RecvFunction real = Real<RecvFunction>("recv");
  ssize_t got = real(fd, buffer, length, flags);
  if (got > 0 && fd == ProgramLink().control && !quietReply) {
    int saved = errno;
    Trace(Now(), "reply", lastRequest);
    errno = saved;
  }
  return got;
}

ssize_t read(int fd, void* buffer, size_t length) {
  static ReadFunction real = Real<ReadFunction>("read");
  ssize_t got = real(fd, buffer, length);
  if (got > 0 && fd == ProgramLink().keys) {
    waitingForKey = false;
    keysRead += got / static_cast<long>(sizeof(console_link::KeyRecord));
  }
  return got;
}

ssize_t write(int fd, const void* buffer, size_t length) {
  std::int64_t started = Now();
  ssize_t wrote = RealWrite()(fd, buffer, length);
  int saved = errno;
  if (wrote > 0 && fd != TraceFd() && ::isatty(fd)) Trace(started, "tty", wrote);
  errno = saved;
  return wrote;
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* area, const void* pixels, int pitch) {
  static UpdateTextureFunction real = RealSdl<UpdateTextureFunction>("SDL_UpdateTexture");
  if (area == nullptr) lastPictureBlank = IsBlank(pixels, pitch, console_link::kHeight);
  return real(texture, area, pixels, pitch);
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static PresentFunction real = RealSdl<PresentFunction>("SDL_RenderPresent");
  real(renderer);
  int saved = errno;
  Trace(Now(), "present", lastPictureBlank ? 1 : 0);
  errno = saved;
}

}  // extern "C"
