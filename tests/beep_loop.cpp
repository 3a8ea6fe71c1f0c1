// A module program for the web tests: beeps as fast as it can, for ever,
// until the key "q" ends it with status 3.
#include "services/screen.h"
#include "services/system.h"

int main() {
  services::StartProgram();
  for (;;) {
    services::Print("\a");
    if (services::PollKey() == "q") return 3;
  }
}
