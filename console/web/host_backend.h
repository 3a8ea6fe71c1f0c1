#pragma once

#include <memory>

#include "console/host/backend.h"

namespace console::web {

// The backend of a run's host: pictures and beeps go to the server over the
// channel, keys come from it, and a closed channel ends the run.
std::unique_ptr<console::host::Backend> MakeWebBackend(int channel);

}  // namespace console::web
