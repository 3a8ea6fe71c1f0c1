#pragma once

#include <string>

#include "console/headless/script.h"
#include "link/protocol.h"
#include "link/system_error.h"

namespace console {

// Writes the screen to a file.
link::Result<void> WriteSnapshot(const link::Pixels& pixels, const std::string& file,
                                 SnapshotFormat format);

}  // namespace console
