// The real program in tmux: users added through the users table and its form, found with the
// locator, listed in the user list; two stations changing the same user.
#include <gtest/gtest.h>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;

// The users table (EDIT USERS) wherever its window lies.
struct UsersTable : Placed {
  explicit UsersTable(const Pane& p) : Placed(p, "EDIT  USERS  TABLE", 2, 17) {}
  std::string last(const Pane& p, int n) const { return field(p, 6 + n, 3, 20); }
  std::string first(const Pane& p, int n) const { return field(p, 6 + n, 24, 20); }
  std::string locator(const Pane& p) const { return field(p, 4, 15, 20); }
  std::vector<std::string> lasts(const Pane& p) const {
    std::vector<std::string> v;
    for (int n = 1; n <= 12 && shown && !last(p, n).empty(); ++n) v.push_back(last(p, n));
    return v;
  }
  // The row (1-12) the bar is on: its cells in light grey behind; 0 for none.
  int bar(const Pane& p) const {
    for (int n = 1; n <= 12; ++n)
      if (p.at(row(6 + n), col(3)).bg == 7 && p.at(row(6 + n), col(31)).bg == 7) return n;
    return 0;
  }
};

// The user form: 25 rows, so at row 1.
struct UserForm : Placed {
  explicit UserForm(const Pane& p) : Placed(p, "EDIT  USER  FORM", 2, 23) {}
  std::string message(const Pane& p) const { return text(p, 4, 15, 30); }
  std::string first(const Pane& p) const { return field(p, 6, 18, 20); }
};

const std::vector<std::string> kFour = {"ADAMS", "JONES", "SMITH", "SMITHERS"};

// Four users in a fresh folder, added through the users table; ends in the table.
bool four_users(Tmux& t) {
  return to_main(t) && to_usredit(t) &&
         add_users(
             t,
             {{"Al", "Smithers"}, {"Jane", "Smith", "1234567890", "10"}, {"Bo", "Adams"}, {"Cy", "Jones"}}) &&
         wait_pane(t, [](const Pane& p) { return UsersTable(p).lasts(p) == kFour; });
}

TEST(Users, AddedUsersShowInNameOrderAndTheLocatorFindsThem) {
  Tmux t;
  ASSERT_TRUE(four_users(t)) << dump(t);
  Pane p = t.pane();
  UsersTable table(p);
  EXPECT_EQ(table.first(p, 3), "JANE");
  EXPECT_TRUE(wait_pane(t, [&](const Pane& q) { return table.bar(q) == 2; }))
      << "the bar on the user added last";
  // smi: after the typing pause the page shows SMITH with the bar on it.
  t.type("smi");
  ASSERT_TRUE(wait_pane(t, [&](const Pane& q) { return table.bar(q) == 3; })) << dump(t);
  EXPECT_EQ(table.locator(t.pane()), "smi");
  // A text after every last name: the bar on the last user.
  t.keys({"BSpace", "BSpace", "BSpace"});
  t.type("zzz");
  ASSERT_TRUE(wait_pane(t, [&](const Pane& q) { return table.bar(q) == 4 && table.locator(q) == "zzz"; }))
      << dump(t);
  // Esc leaves the table (blanking the locator) for the users menu on its second item.
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return users_item(q) == 2 && !q.contains("USERS  TABLE"); }))
      << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return main_item(q) == 1; }));
  leave_from_main(t);
}

// The users file shortened to nothing behind the program's back while the users table shows it:
// the next read brings the halt window with the damage, as a read of the file finds it, instead of
// a bus error that would end the program with the terminal left raw.
TEST(Users, AUsersFileShortenedUnderneathBringsTheHaltWindow) {
  Tmux t;
  ASSERT_TRUE(four_users(t)) << dump(t);
  std::filesystem::resize_file(t.folder() + "/BBSUSERS.DAT", 0);
  t.type("smi");
  ASSERT_TRUE(t.wait_for("Program Halt")) << dump(t);
  EXPECT_TRUE(t.pane().contains("ERROR CODE:36 INVALID DATA FILE")) << dump(t);
  t.keys({"Enter"});
  EXPECT_EQ(t.wait_exit(), 255);
}

// The user form from the users table: Esc backs out without a change; a new last name moves the
// user to its new place with the bar on it; Del asks for Enter and deletes.
TEST(Users, FormChangesMoveTheUserAndDeleteAsksForEnter) {
  Tmux t;
  ASSERT_TRUE(four_users(t)) << dump(t);
  const auto bar_on = [](int n) { return [n](const Pane& p) { return UsersTable(p).bar(p) == n; }; };
  ASSERT_TRUE(wait_pane(t, bar_on(2)));
  const auto form_says = [&](const char* m) {
    return wait_pane(t, [m](const Pane& p) { return UserForm(p).message(p).find(m) != std::string::npos; });
  };
  t.keys({"Enter"});
  ASSERT_TRUE(form_says("Record will be Changed")) << dump(t);
  EXPECT_EQ(UserForm(t.pane()).first(t.pane()), "CY");
  t.keys({"Escape"});
  ASSERT_TRUE(
      wait_pane(t, [](const Pane& p) { return !UserForm(p).shown && UsersTable(p).lasts(p) == kFour; }));
  EXPECT_TRUE(wait_pane(t, bar_on(2)));

  t.keys({"Enter"});
  ASSERT_TRUE(form_says("Record will be Changed")) << dump(t);
  t.keys({"Enter"});
  t.type("Young");  // over JONES
  ctrl_enter(t);
  const std::vector<std::string> moved = {"ADAMS", "SMITH", "SMITHERS", "YOUNG"};
  ASSERT_TRUE(wait_pane(t, [&](const Pane& p) { return UsersTable(p).lasts(p) == moved; })) << dump(t);
  EXPECT_TRUE(wait_pane(t, bar_on(4))) << dump(t);

  t.keys({"DC"});
  ASSERT_TRUE(form_says("Press Enter to Delete")) << dump(t);
  EXPECT_EQ(UserForm(t.pane()).first(t.pane()), "CY");
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) {
    return UsersTable(p).lasts(p) == std::vector<std::string>{"ADAMS", "SMITH", "SMITHERS"};
  })) << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 2; }));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return main_item(q) == 1; }));
  leave_from_main(t);
}

TEST(Users, UserListShowsPhoneAndSecurityLevelThroughTheirPictures) {
  Tmux t;
  ASSERT_TRUE(four_users(t)) << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 2; }));
  t.keys({"Up", "Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) {
    return p.contains("USERS  LIST") && list_lasts(p).size() == 4;
  })) << dump(t);
  const Pane p = t.pane();
  EXPECT_EQ(list_lasts(p), kFour);
  EXPECT_EQ(list_cell(p, 3, 30, 4), "JANE");
  EXPECT_EQ(list_cell(p, 3, 51, 14), "(123) 456-7890");
  EXPECT_EQ(list_cell(p, 3, 68, 6), "    10");
  EXPECT_EQ(list_cell(p, 1, 51, 14), "(000) 000-0000") << "a blank phone";
  EXPECT_EQ(list_cell(p, 1, 68, 6), "     0");
  EXPECT_TRUE(wait_pane(t, [](const Pane& q) { return q.at(7, 8).bg == 7; })) << "the bar on the first row";
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return users_item(q) == 1 && !q.contains("USERS  LIST"); }));
  t.bytes("\x1b[27;5u");
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return main_item(q) == 1; }));
  leave_from_main(t);
}

// The user list's own keys: Del waits for Enter in a 1-by-2 window beside the row, Esc there
// keeps the user; Ins adds a blank user at once, which sorts first.
TEST(Users, UserListDeletesOnEnterAndAddsABlankUserAtOnce) {
  Tmux t;
  ASSERT_TRUE(four_users(t)) << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 2; }));
  t.keys({"Up", "Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return list_lasts(p) == kFour; })) << dump(t);
  const auto bar_on = [](int n) { return [n](const Pane& p) { return p.at(6 + n, 9).bg == 7; }; };
  t.keys({"Down", "Down"});
  ASSERT_TRUE(wait_pane(t, bar_on(3)));
  t.keys({"DC"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return p.text(10, 75, 2) == "╚╝"; })) << dump(t);
  EXPECT_EQ(t.pane().attr(10, 75), 0x11) << "blue on blue";
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return !p.contains("╚╝"); }));
  EXPECT_EQ(list_lasts(t.pane()), kFour) << "Esc keeps the user";
  t.keys({"DC"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return p.contains("╚╝"); }));
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) {
    return list_lasts(p) == std::vector<std::string>{"ADAMS", "JONES", "SMITHERS"};
  })) << dump(t);
  EXPECT_TRUE(wait_pane(t, bar_on(3))) << "the bar stays on its screen row";
  t.keys({"IC"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) {
    return trimmed(list_cell(p, 2, 9, 20)) == "ADAMS" && list_cell(p, 1, 51, 14) == "(000) 000-0000";
  })) << dump(t);
  Pane p = t.pane();
  EXPECT_EQ(trimmed(list_cell(p, 1, 9, 40)), "") << "a blank user";
  EXPECT_EQ(list_cell(p, 1, 68, 6), "     0");
  EXPECT_TRUE(wait_pane(t, bar_on(1))) << dump(t);
  EXPECT_EQ(trimmed(list_cell(p, 4, 9, 20)), "SMITHERS");
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return users_item(q) == 1; }));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return main_item(q) == 1; }));
  leave_from_main(t);
}

// On an empty users file the users table opens its form for an add at once and Esc there leaves
// the table without a user; the user list instead adds a blank user at once and shows it.
TEST(Users, EmptyFileTheTableBacksOutAndTheListAddsABlankUser) {
  Tmux t;
  ASSERT_TRUE(to_main(t) && to_usredit(t));
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) {
    return UserForm(p).message(p).find("Record will be Added") != std::string::npos;
  })) << dump(t);
  const std::string before = slurp(t.folder() + "/BBSUSERS.DAT");
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 2 && !p.contains("EDIT  USER"); }))
      << dump(t);
  EXPECT_EQ(slurp(t.folder() + "/BBSUSERS.DAT"), before);
  t.keys({"Up", "Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) {
    return p.contains("USERS  LIST") && list_cell(p, 1, 51, 14) == "(000) 000-0000";
  })) << dump(t);
  const Pane p = t.pane();
  EXPECT_EQ(trimmed(list_cell(p, 1, 9, 40)), "");
  EXPECT_EQ(list_cell(p, 1, 68, 6), "     0");
  EXPECT_TRUE(wait_pane(t, [](const Pane& q) { return q.at(7, 9).bg == 7; })) << "the bar on it";
  EXPECT_EQ(list_cell(p, 2, 51, 14), std::string(14, ' ')) << "one user only";
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return users_item(q) == 1; }));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return main_item(q) == 1; }));
  leave_from_main(t);
}

// Station A opens a user's form; station B changes the same user and saves; A's save then finds
// the record changed: it says so, shows B's values, and keeps the cursor on the first name. The
// file keeps B's change.
TEST(Users, SavingAUserAnotherStationChangedMeanwhileSaysSo) {
  Folder f;
  Tmux a(f.here());
  ASSERT_TRUE(to_main(a) && to_usredit(a) && add_users(a, {{"Jane", "Smith"}})) << dump(a);
  ASSERT_TRUE(wait_pane(a, [](const Pane& p) { return UsersTable(p).last(p, 1) == "SMITH"; })) << dump(a);
  a.keys({"Enter"});
  ASSERT_TRUE(wait_pane(a, [](const Pane& p) { return UserForm(p).first(p) == "JANE"; })) << dump(a);

  Tmux b(f.here());
  ASSERT_TRUE(to_main(b) && to_usredit(b)) << dump(b);
  ASSERT_TRUE(wait_pane(b, [](const Pane& p) { return UsersTable(p).last(p, 1) == "SMITH"; })) << dump(b);
  b.keys({"Enter"});
  ASSERT_TRUE(wait_pane(b, [](const Pane& p) { return UserForm(p).first(p) == "JANE"; })) << dump(b);
  b.type("Joan");
  ctrl_enter(b);
  ASSERT_TRUE(wait_pane(b, [](const Pane& p) { return UsersTable(p).first(p, 1) == "JOAN"; })) << dump(b);

  a.type("June");
  ctrl_enter(a);
  ASSERT_TRUE(wait_pane(a, [](const Pane& p) {
    return UserForm(p).message(p).find("CHANGED BY ANOTHER STATION") != std::string::npos;
  })) << dump(a);
  Pane p = a.pane();
  const UserForm form(p);
  EXPECT_EQ(form.first(p), "JOAN") << "the other station's values";
  EXPECT_EQ(form.row(1), 1) << "a form of 25 rows starts at row 1";
  EXPECT_TRUE(form.cursor_in(a, 6, 18, 20))
      << "cursor on the first name: " << a.format("#{cursor_x},#{cursor_y}");
  // Saving again writes what is shown now.
  ctrl_enter(a);
  ASSERT_TRUE(wait_pane(a, [](const Pane& q) { return UsersTable(q).first(q, 1) == "JOAN"; })) << dump(a);
  a.keys({"Escape"});
  b.keys({"Escape"});
  ASSERT_TRUE(wait_pane(a, [](const Pane& q) { return users_item(q) == 2; }));
  ASSERT_TRUE(wait_pane(b, [](const Pane& q) { return users_item(q) == 2; }));
  a.keys({"Up", "Enter"});
  ASSERT_TRUE(wait_pane(a, [](const Pane& q) { return list_lasts(q).size() == 1; })) << dump(a);
  EXPECT_EQ(list_cell(a.pane(), 1, 30, 4), "JOAN");
}

// Station A changes a user whom station B deletes meanwhile: A's save adds the edited user as a
// new record, so nothing typed is lost.
TEST(Users, AChangeToAUserDeletedMeanwhileIsAddedAnew) {
  Folder f;
  Tmux a(f.here());
  ASSERT_TRUE(to_main(a) && to_usredit(a) && add_users(a, {{"Jane", "Smith"}, {"Bo", "Adams"}})) << dump(a);
  ASSERT_TRUE(wait_pane(a, [](const Pane& p) { return UsersTable(p).lasts(p).size() == 2; })) << dump(a);
  a.keys({"Down"});
  ASSERT_TRUE(wait_pane(a, [](const Pane& p) { return UsersTable(p).bar(p) == 2; })) << dump(a);
  a.keys({"Enter"});
  ASSERT_TRUE(wait_pane(a, [](const Pane& p) { return UserForm(p).first(p) == "JANE"; })) << dump(a);

  Tmux b(f.here());
  ASSERT_TRUE(to_main(b) && to_usredit(b)) << dump(b);
  ASSERT_TRUE(wait_pane(b, [](const Pane& p) { return UsersTable(p).lasts(p).size() == 2; })) << dump(b);
  b.keys({"Down"});
  ASSERT_TRUE(wait_pane(b, [](const Pane& p) { return UsersTable(p).bar(p) == 2; })) << dump(b);
  b.keys({"DC"});
  ASSERT_TRUE(wait_pane(b, [](const Pane& p) {
    return UserForm(p).message(p).find("Press Enter to Delete") != std::string::npos;
  })) << dump(b);
  b.keys({"Enter"});
  ASSERT_TRUE(wait_pane(b, [](const Pane& p) {
    return UsersTable(p).lasts(p) == std::vector<std::string>{"ADAMS"};
  })) << dump(b);

  a.type("June");
  ctrl_enter(a);
  ASSERT_TRUE(wait_pane(a, [](const Pane& p) {
    return !UserForm(p).shown && UsersTable(p).lasts(p) == std::vector<std::string>{"ADAMS", "SMITH"};
  })) << dump(a);
  EXPECT_EQ(UsersTable(a.pane()).first(a.pane(), 2), "JUNE");
}

}  // namespace
