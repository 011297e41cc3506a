// The real program in tmux: users added through the users table and its form, found with the
// locator, listed in the user list; two stations changing the same user.
#include <gtest/gtest.h>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The users table (EDIT USERS) wherever its window lies: its rows and locator by the window's
// top-left cell, which is found through the title.
struct UsersTable {
  int row0 = 0, col0 = 0;
  explicit UsersTable(const Pane& p) {
    const auto [r, c] = p.find("EDIT  USERS  TABLE");
    if (r) row0 = r - 1, col0 = c - 16;
  }
  bool shown() const { return row0 != 0; }
  std::string last(const Pane& p, int n) const { return trimmed(p.text(row0 + 5 + n, col0 + 2, 20)); }
  std::string first(const Pane& p, int n) const { return trimmed(p.text(row0 + 5 + n, col0 + 23, 20)); }
  std::string locator(const Pane& p) const { return trimmed(p.text(row0 + 3, col0 + 14, 20)); }
  std::vector<std::string> lasts(const Pane& p) const {
    std::vector<std::string> v;
    for (int n = 1; n <= 12 && !last(p, n).empty(); ++n) v.push_back(last(p, n));
    return v;
  }
  // The row (1-12) the bar is on: its cells in light grey behind; 0 for none.
  int bar(const Pane& p) const {
    for (int n = 1; n <= 12; ++n)
      if (p.at(row0 + 5 + n, col0 + 2).bg == 7 && p.at(row0 + 5 + n, col0 + 30).bg == 7) return n;
    return 0;
  }
};

// The user list (LIST USERS): a fixed window at row 2, column 6; rows on screen rows 7-19.
std::string list_cell(const Pane& p, int n, int col, int len) { return p.text(6 + n, col, len); }
std::vector<std::string> list_lasts(const Pane& p) {
  std::vector<std::string> v;
  for (int n = 1; n <= 13 && !trimmed(list_cell(p, n, 9, 20)).empty(); ++n) v.push_back(trimmed(list_cell(p, n, 9, 20)));
  return v;
}

// The user form: 25 rows, so at row 1; its column by the title.
struct UserForm {
  int col0 = 0;
  explicit UserForm(const Pane& p) {
    const auto [r, c] = p.find("EDIT  USER  FORM");
    if (r) col0 = c - 22;
  }
  bool shown() const { return col0 != 0; }
  std::string message(const Pane& p) const { return p.text(4, col0 + 14, 30); }
  std::string first(const Pane& p) const { return trimmed(p.text(6, col0 + 17, 20)); }
};

const std::vector<std::string> kFour = {"ADAMS", "JONES", "SMITH", "SMITHERS"};

// Four users in a fresh folder, added through the users table; ends in the table.
bool four_users(Tmux& t) {
  return to_main(t) && to_usredit(t) &&
         add_users(t, {{"Al", "Smithers"}, {"Jane", "Smith", "1234567890", "10"}, {"Bo", "Adams"}, {"Cy", "Jones"}}) &&
         wait_pane(t, [](const Pane& p) { return UsersTable(p).lasts(p) == kFour; });
}

TEST(Users, AddedUsersShowInNameOrderAndTheLocatorFindsThem) {
  Tmux t;
  ASSERT_TRUE(four_users(t)) << dump(t);
  Pane p = t.pane();
  UsersTable table(p);
  EXPECT_EQ(table.first(p, 3), "JANE");
  EXPECT_EQ(table.bar(p), 2) << "the bar on the user added last\n" << dump(t);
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

TEST(Users, UserListShowsPhoneAndSecurityLevelThroughTheirPictures) {
  Tmux t;
  ASSERT_TRUE(four_users(t)) << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 2; }));
  t.keys({"Up", "Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return p.contains("USERS  LIST") && list_lasts(p).size() == 4; }))
      << dump(t);
  const Pane p = t.pane();
  EXPECT_EQ(list_lasts(p), kFour);
  EXPECT_EQ(list_cell(p, 3, 30, 4), "JANE");
  EXPECT_EQ(list_cell(p, 3, 51, 14), "(123) 456-7890");
  EXPECT_EQ(list_cell(p, 3, 68, 6), "    10");
  EXPECT_EQ(list_cell(p, 1, 51, 14), "(000) 000-0000") << "a blank phone";
  EXPECT_EQ(list_cell(p, 1, 68, 6), "     0");
  EXPECT_EQ(p.at(7, 8).bg, 7) << "the bar on the first row";
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& q) { return users_item(q) == 1 && !q.contains("USERS  LIST"); }));
  t.bytes("\x1b[27;5u");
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
  EXPECT_EQ(a.format("#{cursor_y}"), "5") << "cursor on the first name (row 6)";
  const int x = std::stoi(a.format("#{cursor_x}")) + 1;
  EXPECT_TRUE(x >= form.col0 + 17 && x < form.col0 + 37) << x;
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

}  // namespace
