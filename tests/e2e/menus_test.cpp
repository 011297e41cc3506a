// The real program in tmux: the title screen, the main menu and the menus it opens, the ways out,
// and Ctrl-Break (Ctrl-C) on the main menu.
#include <gtest/gtest.h>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;

// The frame corners of a window: top-left at (r1, c1), bottom-right at (r2, c2).
void expect_frame(const Pane& p, int r1, int c1, int r2, int c2, const char* what) {
  EXPECT_EQ(p.at(r1, c1).ch, "╔") << what;
  EXPECT_EQ(p.at(r1, c2).ch, "╗") << what;
  EXPECT_EQ(p.at(r2, c1).ch, "╚") << what;
  EXPECT_EQ(p.at(r2, c2).ch, "╝") << what;
}

TEST(Menus, TitleThenMainMenuAtItsPlaceWithTheFirstItemHighlighted) {
  // Enter and Esc both leave the title screen for the main menu.
  for (const char* key : {"Enter", "Escape"}) {
    Tmux t;
    ASSERT_TRUE(wait_pane(t, title_shows)) << dump(t);
    t.keys({key});
    ASSERT_TRUE(wait_pane(t, main_shows)) << key << "\n" << dump(t);
    const Pane p = t.pane();
    expect_frame(p, 2, 7, 22, 74, "main menu");
    EXPECT_EQ(p.text(7, 36, 10), "MAIN  MENU");
    EXPECT_EQ(p.attr(7, 36), kMainHue);
    EXPECT_EQ(p.text(10, 37, 9), "USER MENU");
    EXPECT_EQ(p.attr(10, 37), kMainSelected) << key;
    for (int i = 1; i < 5; ++i) {
      EXPECT_EQ(p.text(kMainItems[i].row, kMainItems[i].col, 3), std::string(kMainItems[i].text, 3));
      EXPECT_EQ(p.attr(kMainItems[i].row, kMainItems[i].col), kMainHue) << kMainItems[i].text;
    }
    leave_from_main(t);
  }
}

TEST(Menus, TitleAndMainMenuBeepForKeysTheyDoNotTake) {
  Tmux t;
  ASSERT_TRUE(wait_pane(t, title_shows));
  t.keys({"F1"});
  EXPECT_TRUE(wait_bells(t, 1));
  t.type("x");
  EXPECT_TRUE(wait_bells(t, 2));
  EXPECT_TRUE(title_shows(t.pane()));
  t.keys({"Up"});  // back to the pass-through field and on to the prompt again
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 1; })) << dump(t);
  // No screen has a help topic: F1 on the menu finds no item and beeps; no help window opens.
  const int bells = t.bells();
  t.keys({"F1"});
  EXPECT_TRUE(wait_bells(t, bells + 1));
  EXPECT_FALSE(t.pane().contains("help")) << dump(t);
  EXPECT_EQ(main_item(t.pane()), 1);
  leave_from_main(t);
}

TEST(Menus, UsersMenuCascadesFromItsItemAndReturnsWithTheItemHighlighted) {
  Tmux t;
  ASSERT_TRUE(to_main(t));
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 1; })) << dump(t);
  Pane p = t.pane();
  expect_frame(p, 11, 46, 18, 68, "users menu");
  EXPECT_EQ(p.at(11, 45).ch, " ") << "nothing of the window left of column 46";
  EXPECT_EQ(p.text(12, 50, 15), "  USERS  MENU  ");
  EXPECT_EQ(p.attr(12, 52), 0x1F);
  EXPECT_EQ(p.attr(16, 52), 0x6F) << "EDIT USERS in the window's hue";
  // Every arrow moves between the two items; letters find them; other letters beep.
  for (const char* k : {"Down", "Up", "Right", "Left", "Tab", "BTab"}) {
    const int before = users_item(t.pane());
    t.keys({k});
    ASSERT_TRUE(wait_pane(t, [before](const Pane& q) { return users_item(q) == 3 - before; })) << k;
  }
  // The letter in any case, and with Ctrl or Alt, finds the item without starting it.
  for (const char* e : {"e", "E", "C-e", "M-e"}) {
    t.keys({e});
    ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return users_item(q) == 2; })) << e;
    t.keys({"l"});
    ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return users_item(q) == 1; })) << e;
  }
  const int bells = t.bells();
  t.type("x");
  EXPECT_TRUE(wait_bells(t, bells + 1));
  EXPECT_EQ(users_item(t.pane()), 1);
  // Esc back to the main menu: the users menu is gone and USER MENU still highlighted.
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return !users_shows(q) && main_item(q) == 1; })) << dump(t);
  // Ctrl-Esc (as the CSI u form) leaves the users menu too, not the program.
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, users_shows));
  t.bytes("\x1b[27;5u");
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return !users_shows(q) && main_item(q) == 1; })) << dump(t);
  EXPECT_FALSE(t.wait_exit(200).has_value());
  leave_from_main(t);
}

TEST(Menus, ReportsMenuOpensAtItsFixedPlace) {
  Tmux t;
  ASSERT_TRUE(to_main(t));
  ASSERT_TRUE(main_to(t, 4));
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return reports_item(p) == 1; })) << dump(t);
  const Pane p = t.pane();
  expect_frame(p, 6, 16, 20, 65, "reports menu");
  EXPECT_EQ(p.attr(7, 35), 0x0E) << "title yellow on black";
  EXPECT_EQ(p.attr(12, 35), 0x3F) << "COST ANALYSIS in the window's hue";
  // Up wraps to the last item; letters find items.
  t.keys({"Up"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return reports_item(q) == 3; }));
  t.type("c");
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return reports_item(q) == 2; }));
  t.type("u");
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return reports_item(q) == 1; }));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return !reports_shows(p) && main_item(p) == 4; })) << dump(t);
  leave_from_main(t);
}

// Every ordinary way out ends with status 0 and gives the terminal back: main screen, cursor shown,
// keypad in normal mode, nothing of the program left in the pane.
TEST(Menus, EveryWayOutEndsWithZeroAndRestoresTheTerminal) {
  struct Way {
    const char* how;
    std::function<void(Tmux&)> send;
  };
  const Way kWays[] = {
      {"Esc", [](Tmux& t) { t.keys({"Escape"}); }},
      {"Esc Esc (Ctrl-Esc)",
       [](Tmux& t) {
         t.keys({"Escape", "Escape"});
       }},
      {"Ctrl-Esc as CSI u", [](Tmux& t) { t.bytes("\x1b[27;5u"); }},
      {"Exit to DOS", [](Tmux& t) { t.keys({"Up"}), t.keys({"Enter"}); }},
      {"Exit to DOS by letter", [](Tmux& t) { t.type("E"), t.keys({"Enter"}); }},
  };
  for (const Way& w : kWays) {
    Tmux t;
    ASSERT_TRUE(to_main(t)) << w.how;
    w.send(t);
    EXPECT_EQ(t.wait_exit(), 0) << w.how << "\n" << dump(t);
    EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0") << w.how;
    EXPECT_FALSE(t.pane().contains("MAIN  MENU")) << w.how;
  }
}

TEST(Menus, CtrlEnterRunsTheHighlightedItem) {
  Tmux t;
  ASSERT_TRUE(to_main(t));
  t.bytes("\x1b[13;5u");
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 1; })) << dump(t);
  // The chosen item is the active area, so the window cascades from it as after Enter.
  expect_frame(t.pane(), 11, 46, 18, 68, "users menu after Ctrl-Enter");
  t.keys({"Down"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 2; }));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return !users_shows(p) && main_item(p) == 1; }));
  leave_from_main(t);
}

// Ctrl-C is Ctrl-Break: nothing shows while the menu has the keyboard; once a key returns control
// to the main menu's procedure the STOP box shows, before the choice is acted on.
TEST(Menus, CtrlBreakOnTheMainMenuShowsTheStopBoxWhenTheMenuReturns) {
  Tmux t;
  ASSERT_TRUE(to_main(t));
  t.keys({"C-c"});
  t.keys({"Down"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 2; }));
  t.keys({"Up"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 1; }));
  EXPECT_FALSE(wait_pane(t, stop_shows, 300)) << "no box while the menu runs";
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, stop_shows)) << dump(t);
  Pane p = t.pane();
  EXPECT_EQ(stop_message(p), "Ctrl-Break");
  EXPECT_EQ(p.attr(13, p.text(13, 1, 80).find("Ctrl") + 1), kStopHue);
  EXPECT_TRUE(p.contains("Press Esc to quit program, Enter to continue"));
  EXPECT_FALSE(users_shows(p)) << "the choice waits until the box is answered";
  expect_frame(p, 10, 16, 16, 65, "STOP box");
  // A key the box does not take beeps and keeps it.
  const int bells = t.bells();
  t.type("x");
  EXPECT_TRUE(wait_bells(t, bells + 1));
  EXPECT_TRUE(stop_shows(t.pane()));
  // Enter: the main menu goes on with the Enter it had, so the users menu opens.
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return users_item(q) == 1 && !stop_shows(q); })) << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return !users_shows(q) && main_item(q) == 1; }));
  leave_from_main(t);
}

// The STOP box's keys: Esc, Ctrl-Esc (either form), Ctrl-Q and Ctrl-Break end the program with
// status 0; Ctrl-Enter goes on like Enter, with the users menu that the Enter before it chose.
TEST(Menus, StopBoxKeysEndTheProgramOrGoOn) {
  const struct {
    const char* how;
    std::function<void(Tmux&)> send;
    bool ends;
  } kKeys[] = {
      {"Esc", [](Tmux& t) { t.keys({"Escape"}); }, true},
      {"Esc Esc",
       [](Tmux& t) {
         t.keys({"Escape", "Escape"});
       },
       true},
      {"Ctrl-Esc as CSI u", [](Tmux& t) { t.bytes("\x1b[27;5u"); }, true},
      {"Ctrl-Q", [](Tmux& t) { t.keys({"C-q"}); }, true},
      {"Ctrl-C", [](Tmux& t) { t.keys({"C-c"}); }, true},
      {"Ctrl-Enter", [](Tmux& t) { ctrl_enter(t); }, false},
  };
  for (const auto& k : kKeys) {
    SCOPED_TRACE(k.how);
    Tmux t;
    ASSERT_TRUE(to_main(t));
    t.keys({"C-c"});
    t.keys({"Enter"});
    ASSERT_TRUE(wait_pane(t, stop_shows)) << dump(t);
    k.send(t);
    if (k.ends) {
      EXPECT_EQ(t.wait_exit(), 0) << dump(t);
      EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1");
    } else {
      EXPECT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 1 && !stop_shows(p); }))
          << dump(t);
      EXPECT_FALSE(t.wait_exit(100).has_value());
    }
  }
}

}  // namespace
