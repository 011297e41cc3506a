// A clock that tests advance: every wait costs no real time.
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace fakes {

struct FakeClock final : platform::Clock {
  std::int64_t t = 0;               // milliseconds since the fake start
  int day_offset = 12 * 360000;     // time of day at t = 0, in hundredths (noon)
  platform::Date date{2000, 1, 1};  // the date at t = 0; later days follow as the time of day wraps
  // Each fine reading advances the clock by this many microseconds more: every step timed takes it.
  std::int64_t step_us = 0;
  std::int64_t now_ms() override { return t; }
  std::int64_t now_us() override {
    stepped_us += step_us;
    return t * 1000 + stepped_us;
  }
  int hundredths_of_day() override { return int((day_offset + t / 10) % kHundredthsPerDay); }
  platform::Date today() override {
    namespace c = std::chrono;
    const c::year_month_day start{c::year{date.year}, c::month(unsigned(date.month)),
                                  c::day(unsigned(date.day))};
    const c::year_month_day ymd{c::sys_days(start) + c::days((day_offset + t / 10) / kHundredthsPerDay)};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
  }
  void sleep_ms(int ms) override { t += ms; }

 private:
  std::int64_t stepped_us = 0;
};

}  // namespace fakes
