#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/web/address.h"
#include "console/web/run_confinement.h"

// The lesson server: serves the page and runs the program once for every
// browser tab that opens it, each run in a folder of its own.
namespace console::web {

struct ServerOptions {
  ListenAddress address;
  std::optional<std::string> token;  // required from every browser when set
  // The file the token was read from: a log that is no terminal, such as the
  // journal, gets the URL without it.
  std::optional<std::string> tokenFile;
  int maxRuns = 64;
  std::chrono::milliseconds idleLimit{std::chrono::minutes(30)};
  // How long a run whose connection was lost waits for its page to come back.
  std::chrono::milliseconds resumeLimit{std::chrono::minutes(10)};
  std::vector<std::string> program;  // the program file and its arguments
  std::filesystem::path lessons;     // the lesson folder each run's folder is made from
  std::filesystem::path runsParent;  // where the run folders are made
  RunConfinement confinement;        // what each run's program may reach
};

// Serves until stopped by SIGINT, SIGTERM or SIGHUP; returns 128 + that
// signal, or 1 when the server cannot start. The URL to open goes to stdout,
// each run's start and end to stderr.
int RunServer(ServerOptions options);

}  // namespace console::web
