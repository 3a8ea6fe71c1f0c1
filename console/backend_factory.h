#pragma once

#include <string_view>

#include "console/backend_kind.h"
#include "console/host/backend.h"
#include "console/terminal/probe.h"

namespace console {

// The screen backend of that kind; the default is a window where a graphical
// display can be opened, else the terminal where standard output is one. A kind
// asked for by name, and the default where neither can run, fail with the
// reason. The headless run makes its own backend beside its script, so
// `Headless` is never asked for here. A failure suggests what to do in the
// words of `command`, the command the user started: "console", or "lessons".
host::BackendResult MakeBackend(BackendKind kind, terminal::FormChoice form,
                                std::string_view command);

}  // namespace console
