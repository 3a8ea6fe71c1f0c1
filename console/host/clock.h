#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

// The PC clock the host owns: a date and a tick count since local midnight.
namespace console::host {

struct Date {
  int year = 1988;
  int month = 3;
  int day = 14;
  friend bool operator==(const Date&, const Date&) = default;
};

struct DateAndTicks {
  Date date;
  std::uint32_t ticks = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateAndTicks Now() = 0;
  // The moment the tick count will have changed `ticks` times after `from`, a
  // moment not long past; a virtual clock has no such moment and returns now.
  virtual std::chrono::steady_clock::time_point AfterTicks(
      std::uint32_t ticks, std::chrono::steady_clock::time_point from) = 0;
  // A pause of `ticks` has run out: a virtual clock moves on by exactly that much.
  virtual void Paused(std::uint32_t ticks) = 0;
};

// The tick count at `seconds` since local midnight. The last moments of a day,
// where the tick length does not divide the day, stay on its last tick.
std::uint32_t TicksAt(double seconds);

// Local time, read from the system.
class RealClock : public Clock {
 public:
  DateAndTicks Now() override;
  std::chrono::steady_clock::time_point AfterTicks(
      std::uint32_t ticks, std::chrono::steady_clock::time_point from) override;
  void Paused(std::uint32_t) override {}
};

// Moves only when told: by a pause, or by setting it.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(DateAndTicks start) : now_(start) {}
  DateAndTicks Now() override { return now_; }
  std::chrono::steady_clock::time_point AfterTicks(std::uint32_t,
                                                   std::chrono::steady_clock::time_point) override {
    return std::chrono::steady_clock::now();
  }
  void Paused(std::uint32_t ticks) override;
  void Set(DateAndTicks reading) { now_ = reading; }

 private:
  DateAndTicks now_;
};

// "YYYY-MM-DD" as a valid date.
bool ParseDate(std::string_view text, Date& date);

}  // namespace console::host
