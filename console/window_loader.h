#pragma once

#include "console/host/backend.h"

namespace console {

// Whether the environment names a graphical display.
bool HasGraphicalDisplay();

// Loads the window module and opens a window, where a graphical display can be opened.
host::BackendResult MakeWindowBackend();

}  // namespace console
