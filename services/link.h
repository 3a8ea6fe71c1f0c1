#pragma once

#include "console/link/protocol.h"

// The run-time speaks to the console through its link.
namespace services {
namespace link = console::link;
}
