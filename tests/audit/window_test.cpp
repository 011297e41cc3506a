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
// Item positions count from 1 inside the window, whose corner is at row 3, column 3: an item at
// column 4 lands on screen column 6.
constexpr Screen kOver{.rows = 1, .cols = 6, .row = 3, .col = 3, .hue = 0x17, .items = kOverItems};
static_assert(valid(kOver));

TEST(OpenScreen, InheritTakesTheClearedWindowsColourNotAnEarlierItems) {
  Station s;
  auto w = s.ui.open_screen(kOver);
  EXPECT_EQ(s.video().get(3, 3).attr, 0x4E);
  EXPECT_EQ(s.video().get(3, 4), (platform::Cell{'x', 0x17}));
  // The window's 0x17 with the bright bit 0x08 added.
  EXPECT_EQ(s.video().get(3, 6).attr, 0x1F);
  EXPECT_EQ(s.video().get(3, 8), (platform::Cell{'m', 0x17}));
  // Index 4 is the menu item's place in kOverItems; 0x71 is the window's 0x17 with foreground and
  // background swapped.
  EXPECT_EQ(s.ui.top().selected[4], 0x71);
}

}  // namespace
