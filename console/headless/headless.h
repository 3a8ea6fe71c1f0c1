#pragma once

#include <memory>

#include "console/host/backend.h"

namespace console::headless {

// Shows nothing: the script types the keys and takes the snapshots.
std::unique_ptr<console::host::Backend> MakeHeadlessBackend();

}  // namespace console::headless
