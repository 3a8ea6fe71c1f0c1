// A module program for the tests: appends every key waiting for it to
// keys.txt, each key string as it is, and ends.
#include <fstream>
#include <string>

#include "services/screen.h"
#include "services/system.h"

int main() {
  services::StartProgram();
  std::ofstream keys("keys.txt", std::ios::app | std::ios::binary);
  for (std::string key = services::PollKey(); !key.empty(); key = services::PollKey()) keys << key;
  keys.close();
  services::EndProgram();
}
