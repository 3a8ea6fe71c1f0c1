#pragma once

#include <cstdint>
#include <string>

namespace services::numbers {

// MM-DD-YYYY, each with leading zeros.
std::string DateText(int year, int month, int day);

// Seconds since midnight for a tick count: ticks times the double nearest 65536 / 1193180.
double SecondsForTicks(std::uint32_t ticks);

}  // namespace services::numbers
