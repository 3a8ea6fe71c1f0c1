#pragma once

#include <memory>

#include "console/host/backend.h"
#include "console/web/host_socket.h"

namespace console::web {

// The backend of a run's host: pictures and beeps go to the server over the
// channel, keys come from it, and a channel closed by the server ends the run.
// What the program writes into `output`, a pipe's end that does not block,
// goes to the server's log (standard error), each line under `run PID: `.
// Given `outliving`, a channel closed without the server's word, as when it
// crashed, leaves the program running and its keys waiting for a new server
// to connect to the host's socket, up to the limit, and then ends the run;
// its `abandoned` says it ended so.
std::unique_ptr<console::host::Backend> MakeWebBackend(int channel, int output,
                                                       Outliving* outliving);

}  // namespace console::web
