#pragma once

#include "console/host/backend.h"

namespace console {

// The screen in this terminal, where there is one.
BackendResult MakeTerminalBackend();

}  // namespace console
