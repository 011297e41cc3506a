// The three reports of the reports menu and the F10 lists, over real files: content (golden files),
// the empty file, the outcome window and a failing print command.
#include <gtest/gtest.h>

#include "app/print_lists.h"
#include "app/procedures.h"
#include "reports/printout.h"
#include "tests/app/ledger_fixture.h"
#include "tests/support/golden.h"

namespace reports_test {
namespace {

namespace key = platform::key;
using forms_test::TestStation;

// Finds a text anywhere on the screen.
bool on_screen(TestStation& s, const std::string& t) {
  for (int r = 1; r <= 25; ++r)
    if (s.row(r).find(t) != std::string::npos) return true;
  return false;
}

class ReportsMenuTest : public ReportsTest {
 protected:
  // Runs a report procedure; the outcome window is checked while it waits for its key.
  void run_report(TestStation& s, app::Procedure proc, const std::function<void()>& while_waiting) {
    s.console.check(while_waiting);
    s.console.push(key::Enter);
    proc(s.program);
    EXPECT_TRUE(s.console.empty()) << "the window waits for one key";
    EXPECT_EQ(0, s.program.ACTION);
  }
};

TEST_F(ReportsMenuTest, UserReportListsEveryUserInNameOrderWithTheCount) {
  auto s = open_station();
  add_user(s->store(), "smith", "JOHN", 2175551234, 10);
  add_user(s->store(), "ADAMS", "MARY", 0, 99);
  add_user(s->store(), "Smith", "ALAN", 3125550000, 5);
  const int flushes = s->console.flushes;
  printer.on_print = [&] {
    EXPECT_GT(s->console.flushes, flushes) << "the screen reaches the terminal first";
  };
  run_report(*s, app::USRRPT, [&] {
    EXPECT_TRUE(on_screen(*s, "REPORT PRINTED"));
    EXPECT_TRUE(on_screen(*s, "Report in USERS.PRN"));
    EXPECT_TRUE(on_screen(*s, "3 records"));
    EXPECT_TRUE(on_screen(*s, "No print command (ORLEVAN_PRINT)"));
  });
  ASSERT_EQ(1u, printer.jobs.size());
  EXPECT_EQ(path("USERS.PRN"), printer.jobs[0].name);
  golden::expect_printout("app", "users", printer.jobs[0].text);
}

TEST_F(ReportsMenuTest, ProgramReportHasDescriptionsStorageCountAndTotalSize) {
  auto s = open_station();
  add_program(s->store(), "ZIPPER.ZIP", 123456, "File packer", "fourth line");
  add_program(s->store(), "ANSI.COM", 1024, "Screen driver");
  printer.command = "lp -d board";
  run_report(*s, app::PRGRPT, [&] { EXPECT_TRUE(on_screen(*s, "Sent to: lp -d board")); });
  ASSERT_EQ(1u, printer.jobs.size());
  EXPECT_EQ(path("PROGRAMS.PRN"), printer.jobs[0].name);
  golden::expect_printout("app", "programs", printer.jobs[0].text);
}

TEST_F(ReportsMenuTest, CostReportListsTheLedgerAndTheMonthlySummary) {
  auto s = open_station();
  add_winter_bills(s->store());
  run_report(*s, app::COSTRPT, [&] { EXPECT_TRUE(on_screen(*s, "4 records")); });
  ASSERT_EQ(1u, printer.jobs.size());
  EXPECT_EQ(path("COSTS.PRN"), printer.jobs[0].name);
  golden::expect_printout("app", "costs", printer.jobs[0].text);
}

TEST_F(ReportsMenuTest, ReportsOverEmptyFilesPrintHeadingAndNoRecords) {
  auto s = open_station();
  for (app::Procedure proc : {app::USRRPT, app::PRGRPT, app::COSTRPT})
    run_report(*s, proc, [&] { EXPECT_TRUE(on_screen(*s, "0 records")); });
  ASSERT_EQ(3u, printer.jobs.size());
  for (const auto& job : printer.jobs) {
    EXPECT_NE(std::string::npos, job.text.find("\n\nno records\n")) << job.name;
    EXPECT_NE(std::string::npos, job.text.find("Page 1")) << job.name;
    EXPECT_EQ(std::string::npos, job.text.find("Page 2")) << job.name;
  }
}

TEST_F(ReportsMenuTest, FailedPrintShowsTheErrorAndTheScreenComesBack) {
  auto s = open_station();
  add_user(s->store(), "SMITH", "JOHN", 0, 1);
  printer.command = "lp";
  printer.fail_with = "lp: EXIT CODE 1 - no default destination";
  const platform::Video before = s->video();
  run_report(*s, app::USRRPT, [&] {
    EXPECT_TRUE(on_screen(*s, "PRINT FAILED"));
    EXPECT_TRUE(on_screen(*s, "lp: EXIT CODE 1 - no default destination"));
    EXPECT_TRUE(on_screen(*s, "Report in USERS.PRN"));
  });
  EXPECT_EQ(1, s->speaker.count());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(before.text(r), s->video().text(r)) << "row " << r;
}

TEST_F(ReportsMenuTest, WindowWaitsThroughEscAndTheKeyThatStartedIt) {
  auto s = open_station();
  s->ui().last_key = key::CtrlEnter;  // the menu item was started by Ctrl-Enter
  s->console.push(key::Esc);
  app::USRRPT(s->program);
  EXPECT_EQ(1, s->console.keys_read);
}

TEST_F(ReportsMenuTest, ListsOfTheTablesMarkTheHighlightedRecord) {
  auto s = open_station();
  data::Station& st = s->store();
  add_user(st, "BAKER", "ANN", 0, 1);
  add_user(st, "ADAMS", "BOB", 0, 1);
  const auto baker = st.POINTER(st.BBS()) - 1;
  st.GET(st.BBS(), baker);
  s->console.push(key::Enter);
  app::print_user_list(s->program);
  ASSERT_EQ(1u, printer.jobs.size());
  EXPECT_EQ(path("USERLIST.PRN"), printer.jobs[0].name);
  EXPECT_NE(std::string::npos, printer.jobs[0].text.find("  ADAMS                BOB"));
  EXPECT_NE(std::string::npos, printer.jobs[0].text.find("> BAKER                ANN"));
  EXPECT_LT(printer.jobs[0].text.find("ADAMS"), printer.jobs[0].text.find("BAKER"));
  EXPECT_EQ("BAKER", st.BBS().buffer.size() ? data::bbs::LNAME.text(st.BBS().data()).substr(0, 5) : "")
      << "the record buffer is given back";

  add_program(st, "B.ZIP", 2000, "b");
  add_program(st, "A.ZIP", 1000, "a");
  s->console.push(key::Enter);
  app::print_catalogue(s->program);
  ASSERT_EQ(2u, printer.jobs.size());
  EXPECT_EQ(path("CATALOG.PRN"), printer.jobs[1].name);
  EXPECT_NE(std::string::npos, printer.jobs[1].text.find("> A.ZIP"));
  EXPECT_NE(std::string::npos, printer.jobs[1].text.find("2 programs, 3,000 bytes"));
}

}  // namespace
}  // namespace reports_test
