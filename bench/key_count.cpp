// The program the scale benchmarks type to: shows "Keys: N" on the first row and
// counts every key it gets, so each key changes a few cells of the picture and of
// the text, as typing a name does, and the text tells the client which key the
// picture shows. It runs until it is ended.
#include <string>

#include "services/screen.h"
#include "services/system.h"

int main() {
  services::StartProgram();
  services::SetGraphicsMode();
  services::PrintLine("Keys: 0");
  for (long count = 0;;) {
    if (services::PollKey().empty()) continue;
    services::SetTextPosition(1, 1);
    services::Print("Keys: " + std::to_string(++count));
  }
}
