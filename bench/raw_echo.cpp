// raw_echo: puts its terminal in raw mode and writes back every byte it reads,
// at once: the least a program can do between a key and its first byte on the
// screen, the reference for the console's terminal backend.
#include <termios.h>
#include <unistd.h>

int main() {
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return 2;
  ::cfmakeraw(&mode);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) return 2;
  char bytes[4096];
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) return got == 0 ? 0 : 2;
    if (::write(STDOUT_FILENO, bytes, static_cast<size_t>(got)) != got) return 2;
  }
}
