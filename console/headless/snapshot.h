#pragma once

#include <string>

#include "console/headless/script.h"
#include "console_link/protocol.h"
#include "console_link/system_error.h"

namespace console::headless {

// Writes the screen to a file.
console_link::Result<void> WriteSnapshot(const console_link::Pixels& pixels,
                                         const std::string& file, SnapshotFormat format);

}  // namespace console::headless
