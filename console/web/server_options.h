#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/web/address.h"
#include "console/web/run_confinement.h"

// What the lesson server is started with; its limits' defaults are those the
// console's options and --help give.
namespace console::web {

// The most loops a server starts with unless told otherwise: past a dozen or
// so cores, the runs' own hosts take the rest of the machine.
inline constexpr int kMostDefaultLoops = 16;
inline constexpr int kMostLoops = 256;
// One loop carries this many runs with time to spare; a class this size or
// smaller is served on the server's own thread, with no threads beside it.
inline constexpr int kRunsPerLoop = 64;

// The loops for a server of `maxRuns`, unless told: one per kRunsPerLoop
// runs, at most one per online processor and kMostDefaultLoops.
int LoopsFor(int maxRuns);

struct ServerOptions {
  ListenAddress address;
  std::optional<std::string> token;  // required from every browser when set
  // The file the token was read from: a log that is no terminal, such as the
  // journal, gets the URL without it.
  std::optional<std::string> tokenFile;
  // The teacher's page's own token and the file it was read from; without
  // one, the server makes one and prints the teacher's URL with it.
  std::optional<std::string> teacherToken;
  std::optional<std::string> teacherTokenFile;
  int maxRuns = 64;
  // The event loops the runs are served on, each on a thread of its own; 0
  // for LoopsFor(maxRuns).
  int loops = 0;
  std::chrono::milliseconds idleLimit{std::chrono::minutes(30)};
  // How long a run whose connection was lost waits for its page to come back.
  std::chrono::milliseconds resumeLimit{std::chrono::minutes(10)};
  std::vector<std::string> program;  // the program file and its arguments
  std::filesystem::path lessons;     // the lesson folder each run's folder is made from
  std::filesystem::path runsParent;  // where the run folders are made
  // Whether runsParent outlives the server, as the service's runtime folder
  // does: its runs may then outlive the server, and a new one takes them back.
  bool lastingFolder = false;
  // What each run's program may reach and take; the limits and the network
  // stand as the options set them, the rest is found at start.
  RunConfinement confinement;
};

}  // namespace console::web
