#include <gtest/gtest.h>

#include <cstring>

#include "screen/menu_nav.h"
#include "screen/ui.h"
#include "tests/screen/station.h"

namespace {

using namespace screen;
namespace key = platform::key;
using testing_station::Station;

std::vector<MenuEntry> entries(std::initializer_list<std::array<int, 3>> items, bool wrap) {
  std::vector<MenuEntry> m;
  for (auto [r, c, w] : items) m.push_back({0, r, c, w, {-1, -1, -1, -1}});
  compute_neighbours(m, wrap);
  return m;
}

// Expected neighbours, 1-based item numbers: {up, down, left, right}.
void expect_neighbours(const std::vector<MenuEntry>& m, std::initializer_list<std::array<int, 4>> want) {
  int i = 0;
  for (const auto& w : want) {
    const MenuEntry& e = m[std::size_t(i++)];
    EXPECT_EQ(e.nb[kUp] + 1, w[0]) << "up from item " << i;
    EXPECT_EQ(e.nb[kDown] + 1, w[1]) << "down from item " << i;
    EXPECT_EQ(e.nb[kLeft] + 1, w[2]) << "left from item " << i;
    EXPECT_EQ(e.nb[kRight] + 1, w[3]) << "right from item " << i;
  }
}

TEST(MenuNeighbours, MainMenu) {
  auto m = entries({{9, 31, 9}, {11, 29, 13}, {13, 28, 15}, {15, 29, 12}, {19, 29, 11}}, true);
  expect_neighbours(m, {{5, 2, 2, 2}, {1, 3, 3, 1}, {2, 4, 2, 2}, {3, 5, 3, 1}, {4, 1, 3, 1}});
}

TEST(MenuNeighbours, TwoAndThreeItemMenus) {
  expect_neighbours(entries({{4, 7, 10}, {6, 7, 10}}, true), {{2, 2, 2, 2}, {1, 1, 1, 1}});
  expect_neighbours(entries({{5, 22, 9}, {7, 20, 13}, {9, 20, 12}}, true),
                    {{3, 2, 2, 2}, {1, 3, 3, 1}, {2, 1, 2, 1}});
}

TEST(MenuNeighbours, SameRowWrapsAroundAndUpDownPreferNearestOverlap) {
  // Row of three, and one item below the middle; no wrap.
  auto m = entries({{1, 1, 3}, {1, 10, 3}, {1, 20, 3}, {3, 10, 3}}, false);
  EXPECT_EQ(m[0].nb[kRight], 1);
  EXPECT_EQ(m[2].nb[kRight], 0);  // past the right end: the leftmost of the row
  EXPECT_EQ(m[0].nb[kLeft], 2);   // the rightmost
  EXPECT_EQ(m[1].nb[kDown], 3);
  EXPECT_EQ(m[3].nb[kUp], 1);
  EXPECT_EQ(m[3].nb[kDown], -1);  // nothing below and no wrap; the fall-back needs a lower row
}

// A menu screen like the users menu, with a menu of four items (third one blank) for the keys.
constexpr Item kItems[] = {
    {.kind = PassThrough, .row = 1, .col = 20},
    {.kind = PassThrough, .row = 1, .col = 20},
    {.kind = Menu, .row = 1, .col = 20, .inherit = true, .var = 0, .menu = {.items = 4, .wrap = true}},
    {.kind = MenuItem, .row = 3, .col = 3, .inherit = true, .selected_reverse = true, .text = "LIST USERS"},
    {.kind = MenuItem, .row = 4, .col = 3, .inherit = true, .selected_reverse = true, .text = "EDIT USERS"},
    {.kind = MenuItem, .row = 5, .col = 3, .inherit = true, .selected_reverse = true, .text = "    "},
    {.kind = MenuItem, .row = 6, .col = 3, .inherit = true, .selected_hue = 0x1E, .text = " exit"},
};
constexpr Screen kMenu{.rows = 8, .cols = 24, .row = 3, .col = 5, .hue = 0x6F, .items = kItems};
static_assert(valid(kMenu));

constexpr Item kNoWrapItems[] = {
    {.kind = PassThrough, .row = 1, .col = 20},
    {.kind = Menu, .row = 1, .col = 20, .inherit = true, .var = 0, .menu = {.items = 2}},
    {.kind = MenuItem, .row = 3, .col = 3, .inherit = true, .selected_reverse = true, .text = "ONE"},
    {.kind = MenuItem, .row = 4, .col = 3, .inherit = true, .selected_reverse = true, .text = "TWO"},
};
constexpr Screen kNoWrap{.rows = 5, .cols = 24, .row = 3, .col = 5, .hue = 0x6F, .items = kNoWrapItems};

struct MenuStation : Station {
  char var[32];
  MenuStation() { std::memset(var, ' ', sizeof var); }
  // Runs the menu field with the keys and returns the highlighted item number seen at each read.
  std::vector<int> highlights() {
    std::vector<int> h;
    for (const auto& shot : console.shots)
      for (int i = 0; i < 4; ++i)
        if (shot.get(5 + i, 7).attr != 0x6F) h.push_back(i + 1);
    return h;
  }
};

TEST(MenuField, FirstItemAtEntryThenTheChosenOne) {
  MenuStation s;
  auto w = s.ui.open_screen(kMenu, {VarRef::string(s.var, 32)});
  s.ui.select_field(3);
  s.keys.push({key::Down, key::Enter});
  s.ui.run_fields();
  EXPECT_EQ(s.ui.completed_field(), 3);
  EXPECT_EQ(s.ui.menu_choice, 2);
  EXPECT_EQ(std::string(s.var, 32), "EDIT USERS" + std::string(22, ' '));
  EXPECT_EQ(s.highlights(), (std::vector<int>{1, 2}));
  EXPECT_EQ(s.video().get(6, 7).attr, 0x6F);  // the colour is put back after the key
  s.keys.push(key::Esc);
  s.ui.run_fields();  // the last field again, on the item chosen
  EXPECT_EQ(s.highlights().back(), 2);
  EXPECT_EQ(s.ui.completed_field(), 1);  // backward through the pass-through fields
  EXPECT_EQ(s.ui.last_key, key::Esc);
  EXPECT_EQ(s.ui.menu_choice, 0);
}

TEST(MenuField, KeysMoveTheHighlightPassingBlankItems) {
  struct Case {
    std::vector<int> keys;
    int want;  // item highlighted at the last read
  };
  const Case cases[] = {
      {{key::Down, key::Down}, 4},  // the blank item is passed over
      {{key::Up}, 4},               // wrap: top to bottom
      {{key::Up, key::Down}, 1},    // and bottom to top
      {{key::End}, 4},
      {{key::End, key::Home}, 1},
      {{key::Tab, key::Tab}, 4},
      {{key::ShiftTab}, 4},
      {{key::Tab, key::ShiftTab}, 1},
      {{key::Right}, 2},
      {{'e'}, 2},
      {{'E'}, 2},
      {{key::Ctrl('E')}, 2},
      {{key::Alt('E')}, 2},
      {{'E', 'e'}, 4},  // on to the first non-blank character of " exit"
      {{'E', 'l'}, 1},
  };
  for (const auto& c : cases) {
    MenuStation s;
    auto w = s.ui.open_screen(kMenu, {VarRef::string(s.var, 32)});
    s.ui.select_field(3);
    for (int k : c.keys) s.keys.push(k);
    s.keys.push(key::Enter);
    s.ui.run_fields();
    EXPECT_EQ(s.highlights().back(), c.want) << "case ending " << c.keys.back();
    EXPECT_EQ(s.ui.menu_choice, c.want);
    EXPECT_EQ(s.speaker.count(), 0);
  }
}

TEST(MenuField, LetterWithoutMatchAndFunctionKeysBeep) {
  MenuStation s;
  auto w = s.ui.open_screen(kMenu, {VarRef::string(s.var, 32)});
  s.ui.select_field(3);
  s.keys.push({'q', key::F1, 'L', key::Enter});  // L only matches the highlighted item itself
  s.ui.run_fields();
  EXPECT_EQ(s.speaker.count(), 3);
  EXPECT_EQ(s.ui.menu_choice, 1);
}

TEST(MenuField, EntryHighlightsTheItemEqualToTheVariable) {
  MenuStation s;
  std::memcpy(s.var, "EDIT USERS", 10);
  auto w = s.ui.open_screen(kMenu, {VarRef::string(s.var, 32)});
  s.ui.select_field(3);
  s.keys.push(key::Enter);
  s.ui.run_fields();
  EXPECT_EQ(s.ui.menu_choice, 2);
}

TEST(MenuField, AlertedKeyKeepsTheVariableAndCompletionChoosesTheHighlight) {
  MenuStation s;
  auto w = s.ui.open_screen(kMenu, {VarRef::string(s.var, 32)});
  s.ui.select_field(3);
  s.ui.alert_key(key::CtrlEnter);
  s.keys.push({key::Down, key::CtrlEnter});
  s.ui.run_fields();
  EXPECT_EQ(s.ui.completed_field(), 3);
  EXPECT_EQ(s.ui.last_key, key::CtrlEnter);
  EXPECT_EQ(s.ui.menu_choice, 0);
  EXPECT_EQ(s.var[0], ' ');
  EXPECT_EQ(s.ui.held_value(3), "EDIT USERS");
  s.ui.update_fields();
  s.ui.select_field(here());
  s.ui.complete_screen();
  s.ui.run_fields();  // no key read
  EXPECT_EQ(s.ui.menu_choice, 2);
  EXPECT_EQ(s.ui.last_key, 0);
}

TEST(MenuField, WithoutWrapDownAndTabLeaveForwardUpLeavesBackward) {
  const std::pair<std::vector<int>, int> cases[] = {
      {{key::Down, key::Down}, 2},  // forward: completed, no choice
      {{key::Tab, key::Tab}, 2},
      {{key::Up}, 1},  // backward to field 1
      {{key::ShiftTab}, 1},
  };
  for (const auto& [keys, completed] : cases) {
    MenuStation s;
    auto w = s.ui.open_screen(kNoWrap, {VarRef::string(s.var, 32)});
    s.ui.select_field(2);
    for (int k : keys) s.keys.push(k);
    s.ui.run_fields();
    EXPECT_EQ(s.ui.completed_field(), completed);
    EXPECT_EQ(s.ui.menu_choice, 0);
    EXPECT_EQ(s.var[0], ' ');
  }
}

}  // namespace
