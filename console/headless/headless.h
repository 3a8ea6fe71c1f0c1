#pragma once

#include <memory>

#include "console/host/backend.h"

namespace console {

// Shows nothing: the script types the keys and takes the snapshots.
std::unique_ptr<Backend> MakeHeadlessBackend();
// A display that cannot show the graphics mode at all: the program gets error 5.
std::unique_ptr<Backend> MakeNoDisplayBackend();

}  // namespace console
