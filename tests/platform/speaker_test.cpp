// The terminal's tone: BEL, with pitch and length first on the Linux console.
#include <gtest/gtest.h>

#include "platform/terminal.h"

namespace {

TEST(Tone, BelAndLinuxConsolePitchAndLength) {
  EXPECT_EQ(platform::tone_bytes(150, 16, false), "\a");
  EXPECT_EQ(platform::tone_bytes(150, 16, true), "\x1b[10;150]\x1b[11;160]\a");
  EXPECT_EQ(platform::tone_bytes(880, 250, true), "\x1b[10;880]\x1b[11;0]\a") << "2 s and over: default";
  EXPECT_EQ(platform::tone_bytes(99, 16, true), "") << "below 100 Hz: silent";
}

}  // namespace
