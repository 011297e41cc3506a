/*
 * Runs the whole program from lists of keys and checks which screen shows, which item is
 * highlighted, how many beeps sounded and how the run ended. ProgramRun::go queues the keys and
 * runs the program until it returns, throws ProgramEnd or asks for a key when none is left; that
 * last case is the normal end for a test that looks at a waiting menu. Shot i is the screen as key
 * i, counted from 0, was read, so n keys followed by a read that finds none leave n + 1 shots.
 */
#include <gtest/gtest.h>

#include "app/orlevan.h"
#include "platform/program_end.h"
#include "tests/app/program_run.h"
#include "tests/support/golden.h"

namespace {

namespace key = platform::key;
using namespace program_run;

TEST(Screens, TitleMainUsersAndReportsMenusAsDrawn) {
  ProgramRun r;
  // Shot 0 is the title, 1 the main menu, 2 the users menu, 3 the main menu after Esc, 4 item 5
  // after End, 5 item 4 after Up and 6 the reports menu.
  r.go({key::Enter, key::Enter, key::Esc, key::End, key::Up, key::Enter});
  ASSERT_EQ(r.console.shots.size(), 7u);
  golden::expect_screen(r.shot(0), "app", "title");
  golden::expect_screen(r.shot(1), "app", "main_menu");
  golden::expect_screen(r.shot(2), "app", "users_menu");
  golden::expect_screen(r.shot(6), "app", "reports_menu");

  const auto& main = r.shot(1);
  EXPECT_EQ(main.get(2, 7).ch, 0xC9);
  EXPECT_EQ(main.get(22, 74).ch, 0xBC);
  EXPECT_EQ(main.text(10, 37, 9), "USER MENU");
  EXPECT_EQ(main.get(10, 37).attr, 0x71);
  // 0x1F is a plain item here but the highlight in the reports menu, where 0x3F is plain.
  EXPECT_EQ(main.get(12, 35).attr, 0x1F);
  const auto& users = r.shot(2);
  EXPECT_EQ(users.get(11, 46).ch, 0xC9);
  EXPECT_EQ(users.get(18, 68).ch, 0xBC);
  EXPECT_EQ(users.get(12, 47).ch, 0);  // character 0 inside the box sides
  EXPECT_EQ(users.get(14, 52).attr, 0x76);
  const auto& reports = r.shot(6);
  EXPECT_EQ(reports.get(6, 16).ch, 0xC9);
  EXPECT_EQ(reports.get(20, 65).ch, 0xBC);
  EXPECT_EQ(reports_highlight(reports), 1);
  EXPECT_EQ(reports.get(12, 35).attr, 0x3F);
}

TEST(TitleScreen, KeysThatLeadToTheMainMenuAndKeysThatDoNot) {
  struct Case {
    std::initializer_list<int> keys;
    int beeps;
  };
  // The key lists live as long as `cases` because they are initialized in place; a list assigned
  // from a temporary would be left pointing at dead storage.
  const Case cases[] = {
      {{key::Enter}, 0},
      {{key::Esc}, 0},
      {{key::CtrlEnter}, 0},
      {{key::CtrlEsc}, 0},
      {{key::Up, key::Enter}, 0},  // back to field 1 and the prompt again
      {{'x', key::F1, key::Down, key::Enter}, 3},
  };
  for (const auto& c : cases) {
    ProgramRun r;
    r.go(c.keys);
    ASSERT_EQ(r.end, ProgramRun::RanOut);
    // x, F1, Down, Enter leave five shots: 0 to 3 must still be the title and 4 is the main menu.
    // Comparing i + 1 with size() avoids the unsigned wrap that size() - 1 would give with no
    // shots.
    for (std::size_t i = 0; i + 1 < r.console.shots.size(); ++i)
      EXPECT_TRUE(title_shows(r.shot(i))) << "key " << i << " of case " << *c.keys.begin();
    EXPECT_FALSE(title_shows(r.last()));
    EXPECT_EQ(main_highlight(r.last()), 1) << *c.keys.begin();
    EXPECT_EQ(r.speaker.count(), c.beeps);
  }
}

TEST(MainMenu, WaysOut) {
  const std::initializer_list<int> cases[] = {
      {key::Enter, key::Esc},
      {key::Enter, key::CtrlEsc},
      {key::Enter, key::End, key::Enter},
      {key::Enter, key::Up, key::CtrlEnter},  // Ctrl-Enter runs the highlighted item: Exit to DOS
      {key::Esc, key::Esc},                   // the Esc that left the title screen does not carry over
  };
  for (const auto& keys : cases) {
    ProgramRun r;
    r.go(keys);
    EXPECT_EQ(r.end, ProgramRun::Returned);
    // An empty queue proves that the last key was the one that ended the run. If the title's Esc
    // carried over, the fifth case would return with its second Esc still queued.
    EXPECT_TRUE(r.keys.empty());
  }
}

TEST(MainMenu, ItemsRunAndTheHighlightComesBackToThem) {
  ProgramRun r;
  // Cost analysis (its empty ledger's forced add backed out with Esc closes it), then the users
  // menu left with Esc and with Ctrl-Esc.
  r.go(
      {key::Enter, key::Down, key::Enter, key::Esc, key::Up, key::Enter, key::Esc, key::Enter, key::CtrlEsc});
  // Nine keys leave ten shots: 6 and 8 are the users menu, 7 and 9 the main menu after it.
  // Ctrl-Esc ends the program from the main menu but here just closes the users menu, hence RanOut
  // and not Returned.
  ASSERT_EQ(r.end, ProgramRun::RanOut);
  EXPECT_EQ(main_highlight(r.shot(4)), 2);
  EXPECT_EQ(r.shot(4).cells(), r.shot(2).cells());  // the main menu again, unchanged
  EXPECT_TRUE(users_shows(r.shot(6)));
  EXPECT_EQ(main_highlight(r.shot(7)), 1);
  EXPECT_FALSE(users_shows(r.shot(7)));
  EXPECT_TRUE(users_shows(r.shot(8)));
  EXPECT_EQ(main_highlight(r.last()), 1);
  EXPECT_FALSE(users_shows(r.last()));
}

TEST(MainMenu, CtrlEnterRunsTheHighlightedItem) {
  ProgramRun r;
  r.go({key::Enter, key::End, key::Up, key::CtrlEnter});
  EXPECT_EQ(main_highlight(r.shot(3)), 4);
  EXPECT_TRUE(reports_shows(r.last()));
}

TEST(MainMenu, CtrlBreakShowsTheBoxWhenTheMenuReturnsToMain) {
  ProgramRun r;
  // Ctrl-Break while the menu waits after Down: nothing shows until Enter returns to MAIN.
  r.go({key::Enter, key::Down, fakes::FakeConsole::kCtrlBreak, key::Up, key::Enter, key::Enter});
  ASSERT_EQ(r.end, ProgramRun::RanOut);
  // Ctrl-Break is queued like a key but answers no read, so five real keys and the read that runs
  // dry make six shots.
  ASSERT_EQ(r.console.shots.size(), 6u);
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(stop_box_shows(r.shot(std::size_t(i))));
  EXPECT_EQ(main_highlight(r.shot(3)), 1);
  EXPECT_TRUE(stop_box_shows(r.shot(4)));  // before MAIN acts on Enter
  EXPECT_FALSE(users_shows(r.shot(4)));
  EXPECT_TRUE(users_shows(r.shot(5)));  // Enter in the box: MAIN goes on with its Enter
  EXPECT_FALSE(stop_box_shows(r.shot(5)));
}

TEST(MainMenu, EscInTheCtrlBreakBoxEndsTheProgram) {
  ProgramRun r;
  r.go({key::Enter, key::Down, fakes::FakeConsole::kCtrlBreak, key::Enter, key::Esc});
  EXPECT_EQ(r.end, ProgramRun::Stopped);
  // `code` starts at -1 and is set where go catches ProgramEnd, so 0 came from the program.
  EXPECT_EQ(r.code, 0);
}

TEST(UsersMenu, KeysMoveBetweenTheTwoItems) {
  struct Case {
    std::initializer_list<int> keys;
    int highlight;
    int beeps;
  };
  // With two items, a step in either direction lands on the other one: one step gives 2, two steps
  // give 1. A letter moves the highlight without running the item, as the users menu is still
  // showing afterwards.
  const Case cases[] = {
      {{}, 1, 0},
      {{key::Down}, 2, 0},
      {{key::Up}, 2, 0},
      {{key::Left}, 2, 0},
      {{key::Right}, 2, 0},
      {{key::Tab}, 2, 0},
      {{key::ShiftTab}, 2, 0},
      {{key::Down, key::Down}, 1, 0},
      {{key::Down, key::Tab}, 1, 0},
      {{'e'}, 2, 0},
      {{'E'}, 2, 0},
      {{key::Ctrl('E')}, 2, 0},
      {{key::Alt('E')}, 2, 0},
      {{'E', 'l'}, 1, 0},
      {{'x'}, 1, 1},
      // Ctrl-Esc leaves the table at once (or the add it forces on an empty file, and with it the
      // table): the item run stays highlighted.
      {{'e', key::Enter, key::CtrlEsc}, 2, 0},
      {{key::Enter, key::CtrlEsc}, 1, 0},
  };
  for (const auto& c : cases) {
    ProgramRun r;
    // These keys pass the title and open the users menu; go queues the case's keys behind them, so
    // this push must come first. The first case adds none and checks the menu as it opens.
    r.keys.push({key::Enter, key::Enter});
    r.go(c.keys);
    EXPECT_TRUE(users_shows(r.last()));
    EXPECT_EQ(users_highlight(r.last()), c.highlight) << "case of " << c.keys.size() << " keys";
    EXPECT_EQ(r.speaker.count(), c.beeps);
  }
}

TEST(ReportsMenu, LettersAndNeighbours) {
  struct Case {
    std::initializer_list<int> keys;
    int highlight;
  };
  // Left and Right are not mirror images: Left leads from 1 to 2, 2 to 3 and 3 to 2, Right from 1
  // to 2, 2 to 1 and 3 to 1. In the last case the first Enter runs item 2 and the second closes
  // its outcome window.
  const Case cases[] = {
      {{'c'}, 2},
      {{'P'}, 3},
      {{'p', 'u'}, 1},
      {{key::Up}, 3},
      {{key::End, key::Down}, 1},
      {{key::Left}, 2},
      {{key::Right}, 2},
      {{key::Down, key::Left}, 3},
      {{key::Down, key::Right}, 1},
      {{key::End, key::Left}, 2},
      {{key::End, key::Right}, 1},
      {{'c', key::Enter, key::Enter}, 2},
  };
  for (const auto& c : cases) {
    ProgramRun r;
    r.keys.push({key::Enter, key::End, key::Up, key::Enter});
    r.go(c.keys);
    EXPECT_TRUE(reports_shows(r.last()));
    EXPECT_EQ(reports_highlight(r.last()), c.highlight) << "case of " << c.keys.size() << " keys";
    EXPECT_EQ(r.speaker.count(), 0);
  }
  ProgramRun r;
  r.go({key::Enter, key::End, key::Up, key::Enter, 'z', key::Esc});
  EXPECT_EQ(r.speaker.count(), 1);
  EXPECT_FALSE(reports_shows(r.last()));
  EXPECT_EQ(main_highlight(r.last()), 4);
}

TEST(Program, StartsWhiteOnBlackAndTwoStationsRunApart) {
  ProgramRun a, b;
  // Station a gets a dirty screen and its first key before b runs from start to finish, so
  // anything the two shared could show up in a's later run.
  a.console.video().clear(0x4E);
  a.console.video().put(25, 80, {'#', 0x4E});
  a.keys.push(key::Enter);
  b.go({key::Enter, key::Esc});
  // Down goes in behind the Enter already queued: a passes the title, then moves from item 1 to
  // item 2.
  a.go({key::Down});
  EXPECT_EQ(b.end, ProgramRun::Returned);
  EXPECT_EQ(main_highlight(a.last()), 2);
  // Outside the windows the screen stays as the start-up blanking left it.
  EXPECT_EQ(a.last().get(1, 1), (platform::Cell{' ', 0x07}));
  EXPECT_EQ(a.last().get(25, 80), (platform::Cell{' ', 0x07}));
}

}  // namespace
