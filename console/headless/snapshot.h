#pragma once

#include <string>

#include "console/headless/script.h"
#include "link/protocol.h"

namespace console {

// Writes the screen to a file; the errno value on failure, else 0.
int WriteSnapshot(const link::Pixels& pixels, const std::string& file, SnapshotFormat format);

// An indexed PNG of the picture in the four colours, in memory.
std::string EncodePng(const link::Pixels& pixels);

}  // namespace console
