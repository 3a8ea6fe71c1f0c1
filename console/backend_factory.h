#pragma once

#include <memory>
#include <string>

#include "console/host/backend.h"

namespace console {

enum class BackendKind { Default, Headless, Terminal, Window };

// The backend of that kind; the default is a window where a graphical display
// can be opened, else the terminal, else no display. Null, with the reason in
// `why`, when a kind asked for by name cannot run here.
std::unique_ptr<Backend> MakeBackend(BackendKind kind, std::string& why);

}  // namespace console
