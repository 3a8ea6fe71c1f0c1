#include "services/numbers/pause_ticks.h"

#include <cmath>

namespace services::numbers {

std::optional<std::uint32_t> PauseTicks(double seconds) {
  constexpr double kTicksPerSecond = 18.20648193359375;
  if (!(seconds >= 0 && seconds <= 86400)) return std::nullopt;
  // nearbyint rounds ties to even in the default rounding mode.
  return static_cast<std::uint32_t>(std::nearbyint(seconds * kTicksPerSecond));
}

}  // namespace services::numbers
