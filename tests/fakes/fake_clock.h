// A clock that tests advance: every wait costs no real time.
#pragma once

#include "platform/clock.h"

namespace fakes {

struct FakeClock final : platform::Clock {
  std::int64_t t = 0;            // milliseconds since the fake start
  int day_offset = 12 * 360000;  // time of day at t = 0, in hundredths (noon)
  std::int64_t now_ms() override { return t; }
  int hundredths_of_day() override { return int((day_offset + t / 10) % 8'640'000); }
  void sleep_ms(int ms) override { t += ms; }
};

}  // namespace fakes
