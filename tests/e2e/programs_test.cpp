// The real program in tmux: the program catalogue and its form, which takes a program name only
// once.
#include <gtest/gtest.h>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;

// The catalogue table and the program form wherever they lie.
struct Catalogue : Placed {
  explicit Catalogue(const Pane& p) : Placed(p, "BBS  PROGRAMS  TABLE", 2, 24) {}
  std::string name(const Pane& p, int n) const { return field(p, 7 + n, 3, 11); }
  std::string size(const Pane& p, int n) const { return text(p, 7 + n, 16, 9); }
  std::string locator(const Pane& p) const { return field(p, 4, 15, 11); }
  // The row (1-11) the bar is on: its cells in light grey behind; 0 for none.
  int bar(const Pane& p) const {
    for (int n = 1; n <= 11; ++n)
      if (p.at(row(7 + n), col(3)).bg == 7 && p.at(row(7 + n), col(40)).bg == 7) return n;
    return 0;
  }
  std::vector<std::string> names(const Pane& p) const {
    std::vector<std::string> v;
    for (int n = 1; n <= 11 && shown && !name(p, n).empty(); ++n) v.push_back(name(p, n));
    return v;
  }
};

struct ProgramForm : Placed {
  explicit ProgramForm(const Pane& p) : Placed(p, "EDIT  PROGRAM  FORM", 2, 21) {}
  std::string message(const Pane& p) const { return field(p, 4, 15, 30); }
  std::string name(const Pane& p) const { return field(p, 6, 16, 11); }
  bool cursor_on_name(Tmux& t) const { return cursor_in(t, 6, 16, 11); }
};

bool form_says(Tmux& t, const std::string& message) {
  return wait_pane(
      t, [&](const Pane& p) { return ProgramForm(p).message(p).find(message) != std::string::npos; });
}

TEST(Programs, ANameAlreadyInTheCatalogueIsRefusedInAnyCase) {
  Tmux t;
  ASSERT_TRUE(to_main(t) && main_to(t, 3));
  t.keys({"Enter"});
  // The empty catalogue opens its form for an add at once.
  ASSERT_TRUE(form_says(t, "Record will be Added")) << dump(t);
  t.type("pkzip.exe");
  t.keys({"Enter"});
  t.type("123456");
  ctrl_enter(t);
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) {
    return Catalogue(p).names(p) == std::vector<std::string>{"PKZIP.EXE"};
  })) << dump(t);
  EXPECT_EQ(Catalogue(t.pane()).size(t.pane(), 1), "   123456");

  // A second entry of that name: Ctrl-Enter in the name field saves nothing.
  t.keys({"IC"});
  ASSERT_TRUE(form_says(t, "Record will be Added")) << dump(t);
  t.type("PkZip.Exe");
  int bells = t.bells();
  ctrl_enter(t);
  ASSERT_TRUE(form_says(t, "CREATES DUPLICATE ENTRY")) << dump(t);
  EXPECT_TRUE(wait_bells(t, bells + 1));
  ProgramForm form(t.pane());
  EXPECT_TRUE(form.cursor_on_name(t)) << t.format("#{cursor_x},#{cursor_y}");
  // Enter on the name checks again.
  bells = t.bells();
  t.keys({"Enter"});
  EXPECT_TRUE(wait_bells(t, bells + 1));
  EXPECT_TRUE(form_says(t, "CREATES DUPLICATE ENTRY"));
  EXPECT_TRUE(form.cursor_on_name(t));
  // Another name is taken, and the table lists both in name order.
  t.keys({"Home"});
  t.type("pkunzip.exe");
  ctrl_enter(t);
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) {
    return Catalogue(p).names(p) == std::vector<std::string>{"PKUNZIP.EXE", "PKZIP.EXE"};
  })) << dump(t);

  // Changing an entry without changing its name raises no duplicate message.
  t.keys({"Down"});
  t.keys({"Enter"});
  ASSERT_TRUE(form_says(t, "Record will be Changed")) << dump(t);
  EXPECT_EQ(ProgramForm(t.pane()).name(t.pane()), "PKZIP.EXE");
  ctrl_enter(t);
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return !ProgramForm(p).shown; })) << dump(t);
  EXPECT_EQ(Catalogue(t.pane()).names(t.pane()), (std::vector<std::string>{"PKUNZIP.EXE", "PKZIP.EXE"}));

  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 3; })) << dump(t);
  leave_from_main(t);
}

// Two stations add the same name: the first save takes it; the other station's form passed the
// name check before that, so its save meets the store's own refusal and it goes back to the name.
TEST(Programs, TheSameNameAddedOnTwoStationsIsRefusedByTheStoreOnTheSecond) {
  Folder f;
  Tmux a(f.here());
  ASSERT_TRUE(wait_pane(a, title_shows)) << "the first station has made the files\n" << dump(a);
  Tmux b(f.here());
  for (Tmux* t : {&a, &b}) {
    ASSERT_TRUE(to_main(*t) && main_to(*t, 3)) << dump(*t);
    t->keys({"Enter"});
    ASSERT_TRUE(form_says(*t, "Record will be Added")) << dump(*t);
  }
  a.type("pkzip.exe");
  a.keys({"Enter"});  // the name is not taken yet: on to File Size
  ASSERT_TRUE(wait_pane(a, [&](const Pane& p) { return !ProgramForm(p).cursor_on_name(a); }));
  b.type("pkzip.exe");
  ctrl_enter(b);
  ASSERT_TRUE(wait_pane(b, [](const Pane& p) {
    return Catalogue(p).names(p) == std::vector<std::string>{"PKZIP.EXE"};
  })) << dump(b);
  ctrl_enter(a);
  ASSERT_TRUE(form_says(a, "CREATES DUPLICATE KEY")) << dump(a);
  EXPECT_TRUE(ProgramForm(a.pane()).cursor_on_name(a));
  a.keys({"Home"});
  a.type("pkunzip.exe");
  ctrl_enter(a);
  ASSERT_TRUE(wait_pane(a, [](const Pane& p) {
    return Catalogue(p).names(p) == std::vector<std::string>{"PKUNZIP.EXE", "PKZIP.EXE"};
  })) << dump(a);
}

// Deleting the only program asks for Enter first; the catalogue, empty again, opens its form for
// an add at once, and backing out of that leaves the catalogue for the main menu.
TEST(Programs, DeletingTheLastProgramForcesAnAddThatEscLeaves) {
  Tmux t;
  ASSERT_TRUE(to_main(t) && main_to(t, 3));
  t.keys({"Enter"});
  ASSERT_TRUE(form_says(t, "Record will be Added")) << dump(t);
  t.type("pkzip.exe");
  ctrl_enter(t);
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return Catalogue(p).names(p).size() == 1; })) << dump(t);
  t.keys({"DC"});
  ASSERT_TRUE(form_says(t, "Press Enter to Delete")) << dump(t);
  EXPECT_EQ(ProgramForm(t.pane()).name(t.pane()), "PKZIP.EXE");
  t.keys({"Enter"});
  ASSERT_TRUE(form_says(t, "Record will be Added")) << dump(t);
  EXPECT_EQ(ProgramForm(t.pane()).name(t.pane()), "");
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 3 && !p.contains("PROGRAMS  TABLE"); }))
      << dump(t);
  leave_from_main(t);
}

const std::vector<std::string> kThree = {"ARC.EXE", "PKZIP.EXE", "ZOO.EXE"};

bool three_programs(Tmux& t) {
  if (!to_main(t) || !main_to(t, 3)) return false;
  t.keys({"Enter"});
  return add_programs(t, {"zoo.exe", "pkzip.exe", "arc.exe"}) &&
         wait_pane(t, [](const Pane& p) { return Catalogue(p).names(p) == kThree; });
}

// The locator lands on a program typed in full in any case; a 12th character is not added.
TEST(Programs, LocatorFindsAFullNameInAnyCaseAndHoldsElevenCharacters) {
  Tmux t;
  ASSERT_TRUE(three_programs(t)) << dump(t);
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return Catalogue(p).bar(p) == 1; })) << dump(t);
  t.type("PkZiP.eXe");
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return Catalogue(p).bar(p) == 2; })) << dump(t);
  EXPECT_EQ(Catalogue(t.pane()).locator(t.pane()), "PkZiP.eXe");
  t.type("zzz");
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) {
    return Catalogue(p).locator(p) == "PkZiP.eXezz" && Catalogue(p).bar(p) == 3;
  })) << dump(t);
  // A key that reaches the table's procedure and is not for the locator blanks it (PgUp on a
  // short file leaves the rows as they are).
  t.keys({"PPage"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return Catalogue(p).locator(p).empty(); })) << dump(t);
  EXPECT_EQ(Catalogue(t.pane()).names(t.pane()), kThree);
  EXPECT_TRUE(wait_pane(t, [](const Pane& p) { return Catalogue(p).bar(p) == 3; })) << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 3; })) << dump(t);
  leave_from_main(t);
}

// Ctrl-Break in the catalogue shows the STOP box when the table's procedure next looks at a key;
// Enter there lets that key act.
TEST(Programs, CtrlBreakInTheCatalogueShowsTheBoxBeforeTheKeyActs) {
  Tmux t;
  ASSERT_TRUE(three_programs(t)) << dump(t);
  t.keys({"C-c"});
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, stop_shows)) << dump(t);
  EXPECT_EQ(stop_message(t.pane()), "Ctrl-Break");
  EXPECT_FALSE(ProgramForm(t.pane()).shown);
  t.keys({"Enter"});
  ASSERT_TRUE(form_says(t, "Record will be Changed")) << dump(t);
  EXPECT_EQ(ProgramForm(t.pane()).name(t.pane()), "ARC.EXE");
  t.bytes("\x1b[27;5u");
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return !ProgramForm(p).shown && Catalogue(p).shown; }))
      << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 3; })) << dump(t);
  leave_from_main(t);
}

}  // namespace
