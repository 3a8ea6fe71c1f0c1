// A module program for the web test of a program that crashes: it shows two
// screens, then draws its last one and dies of a segmentation fault at once,
// before the console's next frame would show what it drew.
#include <sys/resource.h>

#include <csignal>

#include "services/screen.h"
#include "services/system.h"

int main() {
  services::StartProgram();
  services::SetGraphicsMode();
  services::PrintLine("The first screen");
  services::Pause(0.3);
  // The console shows the screen at the pause, and then no more than once a
  // frame: what is drawn next, at once, waits for the frame after.
  services::ClearScreen();
  services::PrintLine("The screen shown at the pause");
  services::Pause(0);
  services::ClearScreen();
  services::PrintLine("Drawn last, just before the crash");
  // The crash leaves no core file behind, and no handler of a sanitizer takes it.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  std::signal(SIGSEGV, SIG_DFL);
  std::raise(SIGSEGV);
}
