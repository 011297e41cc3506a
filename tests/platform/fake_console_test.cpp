/*
 * Checks how timed reads of scripted keys move a fake clock.
 */
#include "tests/fakes/fake_console.h"

#include <gtest/gtest.h>

namespace {

TEST(FakeConsole, ReadWithTimeoutAdvancesTheClockAndPauseSplitsWaits) {
  fakes::FakeClock clock;
  fakes::FakeConsole con(clock);
  con.push_pause(300);
  con.push('a');
  EXPECT_EQ(con.peek_key(100), platform::key::None);
  EXPECT_EQ(clock.t, 100);
  // Only 200 ms of the pause remain, so 'a' arrives at 300.
  EXPECT_EQ(con.read_key(500), 'a');
  EXPECT_EQ(clock.t, 300);
  EXPECT_THROW(con.read_key(), fakes::OutOfKeys);
}

}  // namespace
