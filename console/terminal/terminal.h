#pragma once

#include <memory>
#include <string>

#include "console/host/backend.h"

namespace console {

// The screen in this terminal; null, with the reason in `why`, where it cannot run here.
std::unique_ptr<Backend> MakeTerminalBackend(std::string& why);

}  // namespace console
