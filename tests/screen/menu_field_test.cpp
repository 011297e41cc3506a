// The menus as the user drives them: the keys, and the active area of the chosen item.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/keys.h"
#include "tests/screen/station.h"

namespace {

using namespace screen;
using testing_station::Station;
namespace key = platform::key;

// A one-field menu of three items, choosing on letters when asked to.
constexpr Item kItems[] = {
    {.kind = Menu, .row = 1, .col = 1, .var = 0, .menu = {.items = 3, .wrap = true}},
    {.kind = MenuItem, .row = 2, .col = 3, .selected_reverse = true, .text = "ALPHA"},
    {.kind = MenuItem, .row = 4, .col = 5, .selected_reverse = true, .text = "BETA"},
    {.kind = MenuItem, .row = 6, .col = 7, .selected_reverse = true, .text = "GAMMA"},
};
constexpr Item kLetterItems[] = {
    {.kind = Menu,
     .row = 1,
     .col = 1,
     .var = 0,
     .menu = {.items = 3, .wrap = true, .choose_on_letter = true}},
    kItems[1],
    kItems[2],
    kItems[3],
};
constexpr Screen kMenu{.rows = 7, .cols = 20, .row = 10, .col = 30, .hue = 0x1F, .items = kItems};
constexpr Screen kLetterMenu{.rows = 7, .cols = 20, .row = 10, .col = 30, .hue = 0x1F, .items = kLetterItems};

TEST(MenuField, TheChosenItemIsTheActiveAreaHoweverItWasChosen) {
  struct Case {
    const Screen* screen;
    std::initializer_list<int> keys;
    bool complete;  // then completion mode chooses the item highlighted at entry
    int choice;
    Area active;
  };
  const Case cases[] = {
      {&kMenu, {key::Down, key::Enter}, false, 2, {13, 34, 4}},
      {&kMenu, {}, true, 1, {11, 32, 5}},
      {&kLetterMenu, {'g'}, false, 3, {15, 36, 5}},
  };
  for (const auto& c : cases) {
    Station s;
    char var[8];
    std::memset(var, ' ', sizeof var);
    auto w = s.ui.open_screen(*c.screen, {VarRef::string(var, sizeof var)});
    s.keys.push(c.keys);
    if (c.complete) s.ui.complete_screen();
    s.ui.run_fields();
    EXPECT_EQ(s.ui.menu_choice, c.choice);
    EXPECT_EQ(s.ui.active.row, c.active.row) << "choice " << c.choice;
    EXPECT_EQ(s.ui.active.col, c.active.col) << "choice " << c.choice;
    EXPECT_EQ(s.ui.active.width, c.active.width) << "choice " << c.choice;
  }
}

}  // namespace
