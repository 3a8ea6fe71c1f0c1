// exec_stamped FD PROGRAM [ARGUMENTS...]: writes the CLOCK_MONOTONIC time in
// nanoseconds to descriptor FD, closes it and replaces itself with PROGRAM.
// The benchmarks time a start from that moment; being small, this process
// costs the exec little, as a shell would.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
  int fd = -1;
  if (argc < 3 || std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), fd).ec != std::errc()) {
    std::fputs("usage: exec_stamped FD PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  std::string stamp =
      std::to_string(static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
  if (::write(fd, stamp.data(), stamp.size()) != static_cast<ssize_t>(stamp.size())) return 2;
  ::close(fd);
  ::execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
