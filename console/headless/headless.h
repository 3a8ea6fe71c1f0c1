#pragma once

#include <memory>

#include "console/host/backend.h"

namespace console {

// Shows nothing: the script types the keys and takes the snapshots.
std::unique_ptr<Backend> MakeHeadlessBackend();

}  // namespace console
