// The real program in tmux: the reports menu's reports and F10 in the user list and the
// catalogue write their files and come back to the item or row they were started from; the cost
// analysis keeps a ledger entry and shows it in its summary.
#include <gtest/gtest.h>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;

// Two users and two programs, typed in through the users table and the catalogue; ends on the
// main menu with PROGRAM CATALOG highlighted.
bool some_data(Tmux& t) {
  if (!to_main(t) || !to_usredit(t) || !add_users(t, {{"Jane", "Smith"}, {"Bo", "Adams"}})) return false;
  t.keys({"Escape"});
  if (!wait_pane(t, [](const Pane& p) { return users_item(p) == 2; })) return false;
  t.keys({"Escape"});
  if (!wait_pane(t, [](const Pane& p) { return main_item(p) == 1; }) || !main_to(t, 3)) return false;
  t.keys({"Enter"});
  if (!add_programs(t, {"pkzip.exe", "arc.exe"})) return false;
  t.keys({"Escape"});
  return wait_pane(t, [](const Pane& p) { return main_item(p) == 3; });
}

// After a printout: the window that names the file, closed by a key.
bool printed_to(Tmux& t, const std::string& file) {
  if (!t.wait_for("Report in " + file)) return false;
  t.keys({"Enter"});
  return wait_pane(t, [&](const Pane& p) { return !p.contains("Report in " + file); });
}

TEST(Reports, EveryReportWritesItsFileAndTheMenuComesBackOnItsItem) {
  Tmux t;
  ASSERT_TRUE(some_data(t)) << dump(t);
  t.keys({"Down"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 4; }));
  t.keys({"Enter"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return reports_item(p) == 1; })) << dump(t);
  const struct {
    const char* file;
    const char* holds;
  } kReports[] = {{"USERS.PRN", "SMITH"}, {"COSTS.PRN", ""}, {"PROGRAMS.PRN", "PKZIP.EXE"}};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(kReports[i - 1].file);
    if (i > 1) t.keys({"Down"});
    ASSERT_TRUE(wait_pane(t, [i](const Pane& p) { return reports_item(p) == i; }));
    t.keys({"Enter"});
    ASSERT_TRUE(printed_to(t, kReports[i - 1].file)) << dump(t);
    ASSERT_TRUE(wait_pane(t, [i](const Pane& p) { return reports_item(p) == i; })) << dump(t);
    const std::string printed = slurp(t.folder() + "/" + kReports[i - 1].file);
    EXPECT_FALSE(printed.empty());
    EXPECT_NE(printed.find(kReports[i - 1].holds), std::string::npos);
  }
  EXPECT_NE(slurp(t.folder() + "/USERS.PRN").find("ADAMS"), std::string::npos);
  EXPECT_NE(slurp(t.folder() + "/PROGRAMS.PRN").find("ARC.EXE"), std::string::npos);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 4 && !reports_shows(p); })) << dump(t);
  leave_from_main(t);
}

// F10 in a table prints it and shows the same page again with the bar on the same row.
TEST(Reports, F10InTheUserListAndTheCataloguePrintsAndKeepsTheRow) {
  Tmux t;
  ASSERT_TRUE(some_data(t)) << dump(t);
  // The catalogue: ARC.EXE, PKZIP.EXE; the bar on the second row.
  t.keys({"Enter"});
  const auto catalogue_bar_on_2 = [](const Pane& p) {
    const auto [r, c] = p.find("PKZIP.EXE");
    return r != 0 && p.find("ARC.EXE").first == r - 1 && p.at(r, c).bg == 7 && p.at(r - 1, c).bg != 7;
  };
  ASSERT_TRUE(wait_pane(t,
                        [](const Pane& p) {
                          const auto [r, c] = p.find("ARC.EXE");
                          return r != 0 && p.at(r, c).bg == 7;
                        }))
      << "the bar starts on the first row\n"
      << dump(t);
  t.keys({"Down"});
  ASSERT_TRUE(wait_pane(t, catalogue_bar_on_2)) << dump(t);
  t.keys({"F10"});
  ASSERT_TRUE(printed_to(t, "CATALOG.PRN")) << dump(t);
  ASSERT_TRUE(wait_pane(t, catalogue_bar_on_2)) << dump(t);
  const std::string catalog = slurp(t.folder() + "/CATALOG.PRN");
  EXPECT_NE(catalog.find("ARC.EXE"), std::string::npos);
  EXPECT_LT(catalog.find("ARC.EXE"), catalog.find("PKZIP.EXE")) << "in name order";
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 3; }));

  // The user list: ADAMS, SMITH; the bar on the second row (screen row 8, from column 8).
  ASSERT_TRUE(main_to(t, 1));
  ASSERT_TRUE(to_user_list(t));
  const auto list_bar_on_2 = [](const Pane& p) {
    return list_lasts(p) == std::vector<std::string>{"ADAMS", "SMITH"} && p.at(8, 9).bg == 7 &&
           p.at(7, 9).bg != 7;
  };
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return list_lasts(p).size() == 2 && p.at(7, 9).bg == 7; }))
      << "the bar starts on the first row\n"
      << dump(t);
  t.keys({"Down"});
  ASSERT_TRUE(wait_pane(t, list_bar_on_2)) << dump(t);
  t.keys({"F10"});
  ASSERT_TRUE(printed_to(t, "USERLIST.PRN")) << dump(t);
  ASSERT_TRUE(wait_pane(t, list_bar_on_2)) << dump(t);
  const std::string list = slurp(t.folder() + "/USERLIST.PRN");
  EXPECT_LT(list.find("ADAMS"), list.find("SMITH"));
  EXPECT_NE(list.find("SMITH"), std::string::npos);
  t.bytes("\x1b[27;5u");
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return users_item(p) == 1; }));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 1; }));
  leave_from_main(t);
}

TEST(Reports, CostAnalysisKeepsAnEntryShowsItsSummaryAndEscReturnsToTheMainMenu) {
  Tmux t;
  ASSERT_TRUE(to_main(t) && main_to(t, 2));
  t.keys({"Enter"});
  // An empty ledger opens its form for an add at once.
  ASSERT_TRUE(t.wait_for("PHONE  LEDGER")) << dump(t);
  ASSERT_TRUE(t.wait_for("Record will be Added"));
  for (const char* field : {"031594", "7771234", "19.99", "040194", "10"}) {
    t.type(field);
    t.keys({"Enter"});
  }
  ctrl_enter(t);
  const char* const kRow = " 3/15/94     7771234     19.99  4/01/94     10.00";
  ASSERT_TRUE(t.wait_for(kRow)) << dump(t);
  t.keys({"F10"});
  ASSERT_TRUE(t.wait_for("MONTHLY  SUMMARY")) << dump(t);
  EXPECT_TRUE(t.wait_for("Mar 1994       19.99")) << dump(t);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return !p.contains("MONTHLY  SUMMARY"); }));
  EXPECT_TRUE(t.wait_for(kRow));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 2; })) << dump(t);
  // The entry is kept: the ledger opens on it, not on a form for an add.
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for(kRow)) << dump(t);
  EXPECT_FALSE(t.pane().contains("PHONE  LEDGER"));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return main_item(p) == 2; })) << dump(t);
  leave_from_main(t);
}

// The ledger's window (rows 2-23, columns 2-79) keeps its frame on every row, its key-help row
// included.
TEST(Reports, LedgerWindowFrameIsWholeOnEveryRow) {
  Tmux t;
  ASSERT_TRUE(to_main(t) && main_to(t, 2));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Record will be Added")) << dump(t);
  t.type("010194");
  ctrl_enter(t);
  ASSERT_TRUE(t.wait_for(" 1/01/94")) << dump(t);
  const Pane p = t.pane();
  for (int r = 3; r <= 22; ++r) {
    const std::string left = p.at(r, 2).ch, right = p.at(r, 79).ch;
    EXPECT_TRUE(left == "║" || left == "╠" || left == "╟") << "row " << r << ": " << left;
    EXPECT_TRUE(right == "║" || right == "╣" || right == "╢") << "row " << r << ": " << right;
  }
}

}  // namespace
