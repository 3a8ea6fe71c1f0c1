#pragma once

#include "console/web/run_records.h"
#include "console/web/server_options.h"

// The lesson server: serves the page and runs the program once for every
// browser tab that opens it, each run in a folder of its own.
namespace console::web {

// Serves until stopped by SIGINT, SIGTERM or SIGHUP; returns 128 + that
// signal, or 1 when the server cannot start. SIGUSR2 reloads it: the program
// file now installed takes its place, its socket and its runs. The URL to open
// goes to stdout, each run's start and end to stderr. The runs' records go to
// `records`' store.
int RunServer(ServerOptions options, RecordsSetUp records);

}  // namespace console::web
