/*
 * Makes month-first date text and seconds since midnight from clock parts; the seconds keep their
 * fraction, as nothing is rounded to whole ones.
 */
#include "services/system/clock_text.h"

#include <cstdio>

#include "link/protocol.h"

namespace services::system {

std::string DateText(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

double SecondsForTicks(std::uint32_t ticks) {
  return ticks * console::link::kTickSeconds;
}

}  // namespace services::system
