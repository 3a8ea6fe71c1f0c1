/*
 * Gives the date and the ticks since midnight, from the computer's clock or from one that moves
 * only when told. RealClock reads the local time and works out when a pause of so many ticks ends;
 * VirtualClock adds a pause to its own reading and goes over into later days. ParseDate and
 * VirtualClock share IsValidDate and so the same last day.
 */
#include "console/host/clock.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "console_link/protocol.h"

namespace console::host {
namespace {

using std::chrono::steady_clock;

// `month` must be from 1 to 12, which IsValidDate checks before it asks. 2000 is a leap year, 1900
// is not.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

struct LocalNow {
  Date date;
  double secondsSinceMidnight = 0;
  steady_clock::time_point steady;
};

LocalNow ReadLocalTime() {
  timespec wall{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  LocalNow now;
  now.steady = steady_clock::now();
  std::tm local{};
  ::localtime_r(&wall.tv_sec, &local);
  now.date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  now.secondsSinceMidnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                             static_cast<double>(wall.tv_nsec) / 1e9;
  return now;
}

// A calendar date from 1980 to 9999.
bool IsValidDate(Date date) {
  return date.year >= 1980 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
         date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

// The day after `date` in the Gregorian calendar.
Date NextDay(Date date) {
  if (date.day < DaysInMonth(date.year, date.month)) return {date.year, date.month, date.day + 1};
  if (date.month < 12) return {date.year, date.month + 1, 1};
  return {date.year + 1, 1, 1};
}

}  // namespace

std::uint32_t TicksAt(double seconds) {
  auto ticks = static_cast<std::uint32_t>(seconds / console_link::kTickSeconds);
  return ticks < console_link::kTicksPerDay ? ticks : console_link::kTicksPerDay - 1;
}

DateAndTicks RealClock::Now() {
  LocalNow now = ReadLocalTime();
  return {now.date, TicksAt(now.secondsSinceMidnight)};
}

steady_clock::time_point RealClock::AfterTicks(std::uint32_t ticks, steady_clock::time_point from) {
  LocalNow now = ReadLocalTime();
  from = std::min(from, now.steady);
  double since = std::chrono::duration<double>(now.steady - from).count();
  // Not below 0, which TicksAt could not turn into an unsigned number.
  double then = std::max(0.0, now.secondsSinceMidnight - since);
  // The first tick of a pause is the rest of the one it started in.
  double boundary = (TicksAt(then) + static_cast<double>(ticks)) * console_link::kTickSeconds;
  // With `then` 2.4 ticks into the day and `ticks` 3, the boundary is tick 5 and the wait 2.6
  // ticks. With `ticks` 0 the boundary is not ahead, so the wait is 0.
  double wait = std::max(0.0, boundary - then);
  return from +
         std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(wait));
}

void VirtualClock::Paused(std::uint32_t ticks) {
  // Added in 64 bits so that a long pause cannot overflow. From the day's last tick, a pause of 3
  // ends at tick 2 of the next day.
  std::uint64_t total = std::uint64_t{now_.ticks} + ticks;
  while (total >= console_link::kTicksPerDay) {
    Date next = NextDay(now_.date);
    if (!IsValidDate(next)) {
      // The clock shows no later day: it stops at the last tick of the last one.
      now_.ticks = console_link::kTicksPerDay - 1;
      return;
    }
    total -= console_link::kTicksPerDay;
    now_.date = next;
  }
  now_.ticks = static_cast<std::uint32_t>(total);
}

bool ParseDate(std::string_view text, Date& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto number = [&](std::size_t at, std::size_t length, int& out) {
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + length, out);
    return ec == std::errc() && end == text.data() + at + length;
  };
  // Read into a separate Date, so `date` keeps its value when the text is refused.
  Date d;
  if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) return false;
  if (!IsValidDate(d)) return false;
  date = d;
  return true;
}

}  // namespace console::host
