#pragma once

#include <cstdint>
#include <optional>

namespace services::numbers {

// The ticks a pause of that many seconds waits: seconds x 18.20648193359375,
// rounded to nearest with ties to even. Nothing outside 0 to 86400 seconds.
std::optional<std::uint32_t> PauseTicks(double seconds);

}  // namespace services::numbers
