#pragma once

#include "console/host/backend.h"
#include "console/terminal/probe.h"

namespace console {

// The screen in this terminal, in that form, where there is one that can show it.
host::BackendResult MakeTerminalBackend(terminal::FormChoice form = terminal::FormChoice::Auto);

}  // namespace console
