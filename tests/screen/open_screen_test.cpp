// Opening a screen: the colours its items take.
#include <gtest/gtest.h>

#include "tests/screen/station.h"

namespace {

using namespace screen;
using testing_station::Station;

// Inherit items whose first cell an earlier item of another colour covers.
constexpr Item kOverItems[] = {
    {.kind = Text, .row = 1, .col = 1, .hue = 0x4E, .text = "abcdef"},
    {.kind = Text, .row = 1, .col = 2, .inherit = true, .text = "x"},
    {.kind = Display, .row = 1, .col = 4, .inherit = true, .bright = true, .length = 2},
    {.kind = Menu, .row = 1, .col = 1, .menu = {.items = 1}},
    {.kind = MenuItem, .row = 1, .col = 6, .inherit = true, .selected_reverse = true, .text = "m"},
};
constexpr Screen kOver{.rows = 1, .cols = 6, .row = 3, .col = 3, .hue = 0x17, .items = kOverItems};
static_assert(valid(kOver));

TEST(OpenScreen, InheritTakesTheClearedWindowsColourNotAnEarlierItems) {
  Station s;
  auto w = s.ui.open_screen(kOver);
  EXPECT_EQ(s.video().get(3, 3).attr, 0x4E);
  EXPECT_EQ(s.video().get(3, 4), (platform::Cell{'x', 0x17}));
  EXPECT_EQ(s.video().get(3, 6).attr, 0x1F);
  EXPECT_EQ(s.video().get(3, 8), (platform::Cell{'m', 0x17}));
  EXPECT_EQ(s.ui.top().selected[4], 0x71);
}

// The reverse flag swaps the low three bits of foreground and background and leaves blink and
// intensity where they are; the selected colour "reverse" is the plain reverse (intensity lost).
constexpr Item kFlagItems[] = {
    {.kind = Text, .row = 1, .col = 1, .hue = 0x1E, .reverse = true, .text = "a"},
    {.kind = Text, .row = 1, .col = 2, .hue = 0x9F, .reverse = true, .text = "b"},
    {.kind = Text, .row = 1, .col = 3, .hue = 0x17, .bright = true, .reverse = true, .text = "c"},
    {.kind = Menu, .row = 1, .col = 4, .menu = {.items = 1}},
    {.kind = MenuItem,
     .row = 1,
     .col = 4,
     .hue = 0x1E,
     .reverse = true,
     .selected_reverse = true,
     .text = "d"},
};
constexpr Screen kFlags{
    .rows = 1, .cols = 4, .row = 1, .col = 1, .hue = 0x1E, .reverse = true, .items = kFlagItems};
constexpr Item kBlankItems[] = {{.kind = Text, .row = 1, .col = 1, .hue = 0x07, .text = " "}};
constexpr Screen kFlagWindow{
    .rows = 1, .cols = 2, .row = 3, .col = 1, .hue = 0x9E, .reverse = true, .items = kBlankItems};

TEST(OpenScreen, ReverseFlagKeepsBlinkAndIntensityInPlace) {
  Station s;
  auto w = s.ui.open_screen(kFlags);
  EXPECT_EQ(s.video().get(1, 1).attr, 0x69);
  EXPECT_EQ(s.video().get(1, 2).attr, 0xF9);
  EXPECT_EQ(s.video().get(1, 3).attr, 0x79);
  EXPECT_EQ(s.video().get(1, 4).attr, 0x69);
  EXPECT_EQ(s.ui.top().selected[4], 0x16);
  auto w2 = s.ui.open_screen(kFlagWindow);
  EXPECT_EQ(s.video().get(3, 2).attr, 0xE9);  // the window's own flag
}

}  // namespace
