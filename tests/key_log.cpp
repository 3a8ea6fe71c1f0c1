// A module program for the web tests: shows "Keys:", appends every key it gets
// to keys.txt as it comes, and runs until it is ended.
#include <fstream>
#include <string>

#include "services/screen.h"
#include "services/system.h"

namespace {

constexpr double kLookEvery = 0.01;  // seconds

}  // namespace

int main() {
  services::StartProgram();
  services::SetGraphicsMode();
  services::PrintLine("Keys:");
  std::ofstream keys("keys.txt", std::ios::app | std::ios::binary);
  for (;;) {
    std::string key = services::PollKey();
    if (key.empty()) {
      services::Pause(kLookEvery);
      continue;
    }
    keys << key << std::flush;
  }
}
