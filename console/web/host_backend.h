#pragma once

#include <memory>

#include "console/host/backend.h"

namespace console::web {

// The backend of a run's host: pictures and beeps go to the server over the
// channel, keys come from it, and a closed channel ends the run. What the
// program writes into `output`, a pipe's end that does not block, goes to the
// server's log (standard error), each line under `run PID: `.
std::unique_ptr<console::host::Backend> MakeWebBackend(int channel, int output);

}  // namespace console::web
