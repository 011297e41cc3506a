// The real clock: CLOCK_MONOTONIC for intervals, local time for the time of day and the date.
#include <ctime>

#include "platform/clock.h"

namespace platform {
namespace {

// Reads the system clocks afresh on each call and keeps no state of its own. Intervals come from
// the monotonic clock, so setting the system time does not disturb waits.
class RealClock final : public Clock {
 public:
  std::int64_t now_ms() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
  }
  std::int64_t now_us() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
  }
  int hundredths_of_day() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    time_t t = ts.tv_sec;
    localtime_r(&t, &tm);
    // For example, 01:02:03.45 gives 3723 seconds, so 372345.
    return ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 100 + int(ts.tv_nsec / 10'000'000);
  }
  Date today() override {
    const time_t t = time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  }
  void sleep_ms(int ms) override {
    if (ms <= 0) return;
    timespec ts{ms / 1000, (ms % 1000) * 1'000'000L};
    // When a signal interrupts the sleep, nanosleep leaves the remaining time in ts, so the loop
    // sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
  void sleep_us(int us) override {
    if (us <= 0) return;
    timespec ts{us / 1'000'000, (us % 1'000'000) * 1000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
};

}  // namespace

Clock& real_clock() {
  // Built on the first call and shared by all callers.
  static RealClock c;
  return c;
}

}  // namespace platform
