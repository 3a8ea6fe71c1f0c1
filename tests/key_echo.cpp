// A program for the terminal and window tests, in place of the launcher where
// its screens and pauses do not matter: shows "Keys:", then appends each key to
// keys.txt as it comes, each key string as it is. Enter ends it: it hands over
// to the program file its argument names, or ends where it names none.
#include <fstream>
#include <string>

#include "services/screen.h"
#include "services/system.h"

namespace {

constexpr const char* kKeysFile = "keys.txt";
constexpr const char* kEnter = "\r";

}  // namespace

int main(int argc, char** argv) {
  services::StartProgram();
  services::SetGraphicsMode();
  services::PrintLine("Keys:");
  std::ofstream keys(kKeysFile, std::ios::app | std::ios::binary);
  for (std::string key; key != kEnter;) {
    key = services::PollKey();
    // Each key reaches the file at once, for the test to watch.
    keys << key << std::flush;
  }
  keys.close();
  if (argc > 1) services::HandOver(argv[1]);
  services::EndProgram();
}
