// A module program for the web tests: beeps as fast as it can, for ever,
// until the key "q" ends it with status 3. Every so many beeps the whole
// screen turns another colour, so that a page that reads nothing has its
// connection's buffers full within a moment.
#include "services/screen.h"
#include "services/system.h"

namespace {

constexpr int kBeepsToAPicture = 256;

}  // namespace

int main() {
  services::StartProgram();
  services::SetGraphicsMode();
  for (int beeps = 0;; ++beeps) {
    if (beeps % kBeepsToAPicture == 0)
      services::FilledBox(
          {0, 0}, {319, 199},
          beeps % (2 * kBeepsToAPicture) == 0 ? services::Colour::White : services::Colour::Black);
    services::Print("\a");
    if (services::PollKey() == "q") return 3;
  }
}
