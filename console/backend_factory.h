#pragma once

#include "console/host/backend.h"
#include "console/terminal/probe.h"

namespace console {

enum class BackendKind { Default, Headless, Terminal, Window };

// The screen backend of that kind; the default is a window where a graphical
// display can be opened, else the terminal where standard output is one. A kind
// asked for by name, and the default where neither can run, fail with the
// reason. The headless run makes its own backend beside its script, so
// `Headless` is never asked for here.
host::BackendResult MakeBackend(BackendKind kind, terminal::FormChoice form);

}  // namespace console
