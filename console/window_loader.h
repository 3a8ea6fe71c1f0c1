#pragma once

#include <memory>
#include <string>

#include "console/host/backend.h"

namespace console {

// Whether the environment names a graphical display.
bool HasGraphicalDisplay();

// Loads the window module and opens a window; null, with the reason in `why`,
// where no graphical display can be opened.
std::unique_ptr<Backend> MakeWindowBackend(std::string& why);

}  // namespace console
