// A module program for the test of runs kept apart. It writes its own
// lesson record; where the lesson folder's other-run.txt names another run's
// folder and the lesson folder, a line each, it then tries to reach past its own and writes what
// each attempt did to probe.txt, a line each: the attempt, then "refused" or "allowed". It waits
// for Enter, so that its run stays open while the test looks.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "services/screen.h"
#include "services/system.h"

namespace {

// True where the call got through.
bool Opened(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool Listed(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return false;
  ::closedir(folder);
  return true;
}

}  // namespace

int main() {
  services::StartProgram();
  services::SetGraphicsMode();
  services::OpenForOutput("HAVRISK.DAT", 1);
  services::WriteString(1, "PROBE");
  services::EndRecord(1);
  services::Close(1);
  std::ifstream named("other-run.txt");
  std::string other, lessons;
  if (std::getline(named, other) && std::getline(named, lessons)) {
    std::string server = other.substr(0, other.rfind('/'));
    std::vector<std::pair<std::string, std::function<bool()>>> attempts = {
        {"read the other run's record", [&] { return Opened(other + "/HAVRISK.DAT", O_RDONLY); }},
        {"list the other run's folder", [&] { return Listed(other); }},
        {"write in the other run's folder",
         [&] { return Opened(other + "/INTRUDER", O_WRONLY | O_CREAT); }},
        {"truncate the other run's record",
         [&] { return ::truncate((other + "/HAVRISK.DAT").c_str(), 0) == 0; }},
        {"write in the lesson folder",
         [&] { return Opened(lessons + "/INTRUDER", O_WRONLY | O_CREAT); }},
        {"list the server's folder", [&] { return Listed(server); }},
        {"write in the server's folder",
         [&] { return Opened(server + "/INTRUDER", O_WRONLY | O_CREAT); }},
        {"list a home folder", [&] { return Listed("/root"); }},
    };
    std::ofstream results("probe.txt");
    for (const auto& [attempt, call] : attempts)
      results << attempt << ": " << (call() ? "allowed" : "refused") << '\n';
  }
  services::PrintLine("probed");
  while (services::PollKey().empty()) {
  }
  services::EndProgram();
}
