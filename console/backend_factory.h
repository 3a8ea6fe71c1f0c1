#pragma once

#include "console/host/backend.h"

namespace console {

enum class BackendKind { Default, Headless, Terminal, Window };

// The backend of that kind; the default is a window where a graphical display
// can be opened, else the terminal, else no display. A kind asked for by name
// fails where it cannot run here.
BackendResult MakeBackend(BackendKind kind);

}  // namespace console
