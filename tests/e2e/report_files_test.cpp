// The real program in tmux: a report of the reports menu goes to its file (and through the print
// command) and the menu comes back on the same item; the cost analysis adds an entry, shows the
// summary and returns to the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/tmux.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls the pane until the text has gone (true) or the deadline passes (false).
bool wait_gone(testsupport::Tmux& t, std::string_view text, int timeout_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    bool shown = false;
    for (const std::string& r : t.screen()) shown = shown || r.find(text) != std::string::npos;
    if (!shown) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// From the title screen to the main menu.
void to_main_menu(testsupport::Tmux& t) {
  ASSERT_TRUE(t.wait_for("Press ENTER to continue")) << t.row(20);
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
}

TEST(ReportsBlackBox, ReportItemWritesItsFileAndTheMenuKeepsTheItem) {
  testsupport::TmuxOptions o;
  o.env = {{"ORLEVAN_PRINT", "tee PRINTED.TXT"}};
  testsupport::Tmux t(o);
  to_main_menu(t);
  t.keys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for("REPORTS  MENU"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("REPORT PRINTED")) << t.row(12);
  EXPECT_TRUE(t.wait_for("Report in USERS.PRN"));
  EXPECT_TRUE(t.wait_for("Sent to: tee PRINTED.TXT"));
  t.keys({"Enter"});
  ASSERT_TRUE(wait_gone(t, "REPORT PRINTED"));
  EXPECT_TRUE(t.wait_for("REPORTS  MENU"));
  // The same item again: it is still highlighted, so Enter prints the user list once more.
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Report in USERS.PRN"));
  t.keys({"Enter"});
  ASSERT_TRUE(wait_gone(t, "REPORT PRINTED"));
  const std::string printed = read_file(t.folder() + "/USERS.PRN");
  EXPECT_NE(printed.find("ORLEVAN  USER REPORT"), std::string::npos);
  EXPECT_NE(printed.find("no records"), std::string::npos);
  EXPECT_EQ(read_file(t.folder() + "/PRINTED.TXT"), printed);
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ReportsBlackBox, CostAnalysisAddsAnEntryShowsTheSummaryAndEscReturns) {
  testsupport::Tmux t;
  to_main_menu(t);
  t.keys({"Down", "Enter"});
  // The ledger is empty: its form opens for an add at once.
  ASSERT_TRUE(t.wait_for("PHONE  LEDGER")) << t.row(7);
  for (const char* field : {"012094", "5550001", "42.5", "013094", "30", "12.50", "check"}) {
    t.type(field);
    t.keys({"Enter"});
  }
  t.type("1002");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for(" 1/20/94     5550001     42.50  1/30/94")) << t.row(8);
  EXPECT_NE(t.row(22).find("F10=Summary"), std::string::npos);
  t.keys({"F10"});
  ASSERT_TRUE(t.wait_for("MONTHLY  SUMMARY"));
  EXPECT_TRUE(t.wait_for("Jan 1994       42.50       30.00       12.50")) << t.row(7);
  t.keys({"Escape"});
  ASSERT_TRUE(wait_gone(t, "MONTHLY  SUMMARY"));
  ASSERT_TRUE(t.wait_for("COST  ANALYSIS"));
  t.keys({"Escape"});
  ASSERT_TRUE(wait_gone(t, "F10=Summary"));
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_GT(std::filesystem::file_size(t.folder() + "/BBSPHONE.DAT"), 0u);
}

}  // namespace
