#pragma once

#include <string>

#include "console/headless/script.h"
#include "link/protocol.h"

namespace console {

// Writes the screen to a file; the errno value on failure, else 0.
int WriteSnapshot(const link::Pixels& pixels, const std::string& file, SnapshotFormat format);

}  // namespace console
