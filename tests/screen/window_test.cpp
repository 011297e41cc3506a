/*
 * Checks where windows are placed, how their colours are worked out, and what drawing, repeating,
 * scrolling and beeping do to the fake station. Screens are constant tables of items with
 * positions counted from 1 inside the window, so item column 3 in a window at column 10 lands on
 * screen column 12. The handle from open_screen keeps the window open for its scope, and cells are
 * read straight from the video while it lives. Forced hues, the active area and the sound switch
 * are state of the Ui that later calls in the same test depend on.
 */
#include <gtest/gtest.h>

#include "screen/ui.h"
#include "tests/screen/station.h"

namespace {

using namespace screen;
using testing_station::Station;

struct PlaceCase {
  Area active;
  // A fixed row and column of 0 leave the place to be worked out from the active area.
  int rows, cols, fixed_row, fixed_col;
  int want_row, want_col;
};

// Traced for area 10,37 of width 9: row 10 + 1 = 11, column 37 + 9 = 46. A 21-row window that does
// not fit below row 16 is centred at (25 - 21) / 2 + 1 = 3, and 50 columns ending at column 52
// start at 3.
TEST(WindowPlacement, FollowsTheActiveAreaOrTheFixedPosition) {
  const PlaceCase cases[] = {
      {{10, 37, 9}, 8, 23, 0, 0, 11, 46},   // cascades below and right of the menu item
      {{16, 52, 10}, 21, 50, 0, 0, 3, 3},   // centred rows, right edge at the item's column
      {{1, 1, 80}, 21, 68, 0, 0, 2, 7},     // main menu over the blanked screen
      {{1, 1, 80}, 25, 80, 0, 0, 1, 1},     // whole screen
      {{10, 37, 9}, 15, 50, 6, 16, 6, 16},  // fixed position, wherever called from
      {{19, 29, 11}, 21, 72, 2, 6, 2, 6},
      {{23, 70, 5}, 3, 5, 0, 0, 20, 75},   // ends just above the area, just right of it
      {{23, 70, 5}, 3, 20, 0, 0, 20, 51},  // right edge at the active column
  };
  for (const auto& c : cases) {
    const Placement p = place_window(c.active, c.rows, c.cols, c.fixed_row, c.fixed_col);
    EXPECT_EQ(p.row, c.want_row) << c.rows << "x" << c.cols << " from " << c.active.row << ","
                                 << c.active.col;
    EXPECT_EQ(p.col, c.want_col) << c.rows << "x" << c.cols << " from " << c.active.row << ","
                                 << c.active.col;
  }
}

// Foreground and background swap their three low bits, and the bright bit is dropped. 0x9E has
// blink, background 1 and foreground 6 plus bright, and gives blink, background 6 and foreground
// 1: 0xE1.
TEST(Colours, ReverseSwapsTheLowBitsAndKeepsBlink) {
  const std::pair<int, int> cases[] = {{0x1F, 0x71}, {0x6F, 0x76}, {0x3F, 0x73}, {0x4F, 0x74}, {0x9E, 0xE1}};
  for (auto [in, out] : cases) EXPECT_EQ(reverse(std::uint8_t(in)), out) << std::hex << in;
}

constexpr Item kColourItems[] = {
    {.kind = Text, .row = 1, .col = 1, .inherit = true, .text = "in"},
    {.kind = Text, .row = 1, .col = 3, .hue = 0x1E, .bright = true, .reverse = true, .text = "br"},
    {.kind = Display, .row = 2, .col = 1, .hue = 0x2F, .length = 4},
    {.kind = Entry, .row = 3, .col = 1, .hue = 0x1F, .selected_reverse = true, .picture = Picture::text(3)},
};
constexpr Screen kColours{
    .rows = 3, .cols = 6, .row = 5, .col = 10, .hue = 0x17, .blink = true, .items = kColourItems};

TEST(OpenScreen, WorksOutColoursAndRestoresTheAreaOnClose) {
  Station s;
  s.video().put(5, 10, {'x', 0x07});
  const platform::Cell before = s.video().get(5, 10);
  {
    auto w = s.ui.open_screen(kColours);
    EXPECT_EQ(s.video().get(5, 10).attr, 0x97);  // window hue with blink, inherited
    EXPECT_EQ(s.video().get(5, 10).ch, 'i');
    // The hue 0x1E swaps to 0x61, and the bright bit stays on the foreground: 0x69. An item with
    // its own hue does not take the window's blink.
    EXPECT_EQ(s.video().get(5, 12).attr, 0x69);  // bright, then reversed in place
    EXPECT_EQ(s.video().get(6, 10).attr, 0x2F);  // display variable: colour only
    EXPECT_EQ(s.video().get(6, 10).ch, ' ');
    // The last column of the window, beyond the three-character entry field, so only the window's
    // own colour is there.
    EXPECT_EQ(s.video().get(7, 15).attr, 0x97);  // cleared with the window colour
  }
  // The handle's scope has ended, which closed the window and put the old cell back.
  EXPECT_EQ(s.video().get(5, 10), before);
  EXPECT_FALSE(s.ui.has_window());
}

TEST(OpenScreen, ForcedHueOverridesEveryColour) {
  Station s;
  s.ui.force_hue(7, 0);
  auto w = s.ui.open_screen(kColours);
  for (int c = 10; c <= 15; ++c) EXPECT_EQ(s.video().get(5, c).attr, 0x07);
  // The selected colour is the reverse of the forced 0x07, not of the 0x1F passed in.
  EXPECT_EQ(s.ui.selected_of(0x1F), 0x70);
}

constexpr Item kKeepItems[] = {{.kind = Text, .row = 1, .col = 2, .inherit = true, .text = "k"}};
constexpr Screen kKeep{
    .rows = 1, .cols = 3, .row = 1, .col = 1, .hue = 0x1F, .keep_background = true, .items = kKeepItems};

TEST(OpenScreen, KeepBackgroundLeavesTheCellsAndInheritsTheirColour) {
  Station s;
  s.video().put(1, 1, {'a', 0x4E});
  s.video().put(1, 2, {'b', 0x2A});
  auto w = s.ui.open_screen(kKeep);
  EXPECT_EQ(s.video().get(1, 1), (platform::Cell{'a', 0x4E}));
  // The inherited colour is that of the cell underneath, not the window's 0x1F.
  EXPECT_EQ(s.video().get(1, 2), (platform::Cell{'k', 0x2A}));
}

// The Repeat item lays out the items of group 1 as three rows by two columns, four columns apart.
constexpr Item kGroupItems[] = {
    {.kind = Repeat, .repeat = {.down = 3, .across = 2, .row_step = 1, .col_step = 4, .index = 0}},
    {.kind = Text, .row = 1, .col = 1, .hue = 0x1F, .group = 1, .text = "ab"},
    {.kind = Display, .row = 1, .col = 2, .hue = 0x1F, .group = 1, .length = 2},
    {.kind = Bar, .row = 1, .col = 1, .hue = 0x1F, .group = 1, .width = 3},
};
constexpr Screen kGroup{.rows = 3, .cols = 8, .row = 2, .col = 2, .hue = 0x1F, .items = kGroupItems};

TEST(RepeatGroup, CopiesGoDownThenAcrossAndTheIndexPicksTheCopy) {
  Station s;
  // Bound by address, so a later change of ndx moves the field without reopening the screen.
  std::uint8_t ndx = 5;
  auto w = s.ui.open_screen(kGroup, {VarRef{VarType::Byte, &ndx, 1}});
  EXPECT_EQ(s.video().text(2, 2, 8), "ab  ab  ");
  EXPECT_EQ(s.video().text(4, 2, 8), "ab  ab  ");
  // Copies count down first: (5 - 1) / 3 = 1 column across and remainder 1 row down, so row 2 + 1
  // = 3 and column 2 + 4 = 6.
  EXPECT_EQ(s.ui.field_row(1), 3);  // copy 5: second row of the second column
  EXPECT_EQ(s.ui.field_col(1), 6);
  // Field 1 is the bar, three wide. The 2 given to assign below is instead the item's place in the
  // table, counted from 0.
  EXPECT_EQ(s.ui.field_cols(1), 3);
  EXPECT_EQ(s.ui.field_rows(1), 1);
  s.ui.assign(2, std::string_view("xyz"));
  // The display item is two long, so z is cut off, and the a of the text before it stays.
  EXPECT_EQ(s.video().text(3, 6, 4), "axy ");
  ndx = 0;  // out of range counts as copy 1
  EXPECT_EQ(s.ui.field_row(1), 2);
  EXPECT_EQ(s.ui.field_col(1), 2);
}

TEST(Output, BlankShowScrollKeepColoursAndSetTheActiveArea) {
  Station s;
  s.video().clear(0x1F);
  s.ui.show_value(3, 5, "hello");
  EXPECT_EQ(s.video().text(3, 5, 5), "hello");
  EXPECT_EQ(s.video().get(3, 5).attr, 0x1F);
  EXPECT_EQ(s.ui.active.row, 3);
  EXPECT_EQ(s.ui.active.width, 5);
  s.ui.show_value(0, 0, "HE");  // at the active area
  EXPECT_EQ(s.video().text(3, 5, 5), "HEllo");
  s.ui.force_hue(14, 1);
  s.ui.blank_area(25, 1, 1, 80);
  EXPECT_EQ(s.video().get(25, 80).attr, 0x1E);
  s.ui.release_hue();

  for (int r = 1; r <= 4; ++r) s.ui.show_value(10 + r, 1, std::string(1, char('0' + r)));
  // A positive count moves the rows up and blanks the bottom one. Scrolling back down does not
  // bring the lost 1 back.
  s.ui.scroll_area(11, 1, 4, 1, 1);
  EXPECT_EQ(s.video().text(11, 1, 1) + s.video().text(12, 1, 1) + s.video().text(13, 1, 1) +
                s.video().text(14, 1, 1),
            "234 ");
  s.ui.scroll_area(11, 1, 4, 1, -1);
  EXPECT_EQ(s.video().text(11, 1, 1) + s.video().text(12, 1, 1) + s.video().text(13, 1, 1) +
                s.video().text(14, 1, 1),
            " 234");
}

TEST(Sound, BeepDefaultsLowFrequencyWaitsAndNegativeSwitches) {
  Station s;
  s.ui.sound_beep();
  ASSERT_EQ(s.speaker.count(), 1);
  EXPECT_EQ(s.speaker.beeps[0].frequency, 150);
  EXPECT_EQ(s.speaker.beeps[0].hundredths, 16);
  const auto t = s.clock.t;
  s.ui.sound_beep(99, 30);
  EXPECT_EQ(s.speaker.count(), 1);
  // The low tone is a silent pause: 30 hundredths of a second are 300 ms on the fake clock.
  EXPECT_EQ(s.clock.t - t, 300);
  // With a negative frequency the length is a switch: 0 turns sound off, 5 turns it on again.
  // Neither call beeps itself, so the count ends at 2.
  s.ui.sound_beep(-1, 0);
  s.ui.sound_beep();
  EXPECT_EQ(s.speaker.count(), 1);
  s.ui.sound_beep(-1, 5);
  s.ui.sound_beep(440, 2);
  EXPECT_EQ(s.speaker.count(), 2);
}

}  // namespace
