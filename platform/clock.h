// Time is a service, so waits (Esc timing, the locator pause, hold time-outs, the 120 s hold break)
// can be tested without waiting. The real clock is monotonic; the fake one is advanced by tests.
#pragma once

#include <cstdint>

namespace platform {

// A calendar date: month 1-12, day 1-31.
struct Date {
  int year = 0, month = 0, day = 0;
  bool operator==(const Date&) const = default;
};

class Clock {
 public:
  static constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

  virtual ~Clock() = default;
  virtual std::int64_t now_ms() = 0;  // monotonic milliseconds
  // Monotonic microseconds (for timing a step, never a wait); clocks without a finer reading give
  // now_ms's.
  virtual std::int64_t now_us() { return now_ms() * 1000; }
  virtual int hundredths_of_day() = 0;  // 0 .. kHundredthsPerDay - 1, time of day
  virtual Date today() = 0;             // the date of that day
  virtual void sleep_ms(int ms) = 0;
  // A shorter pause; clocks without a finer sleep round it up to whole milliseconds.
  virtual void sleep_us(int us) { sleep_ms((us + 999) / 1000); }
  // The PC system tick, 18.2 per second, derived from the monotonic time.
  std::int64_t ticks() { return now_ms() * 182 / 10000; }
  // A number of ticks in tenths of a second (18.2 ticks a second), rounded down.
  static constexpr std::int64_t tenths_of_ticks(std::int64_t ticks) { return ticks * 100 / 182; }
};

// The process's real clock.
Clock& real_clock();

}  // namespace platform
