/*
 * Turns a clock reading into a month-first date, year 987 padded to "0987", and ticks into seconds
 * by one multiplication.
 */
#include "services/numbers/clock_text.h"

#include <cstdio>

#include "console_link/protocol.h"

namespace services::numbers {

std::string DateText(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

double SecondsForTicks(std::uint32_t ticks) {
  return ticks * console_link::kTickSeconds;
}

}  // namespace services::numbers
