// The three reports of the reports menu and the F10 lists, over real files: content (golden files),
// the empty file, the outcome window and a failing print command.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/print_lists.h"
#include "app/procedures.h"
#include "reports/listings.h"
#include "reports/printout.h"
#include "tests/app/ledger_fixture.h"
#include "tests/support/golden.h"

namespace reports_test {
namespace {

namespace key = platform::key;
using forms_test::TestStation;

// Adds the two steps the report tests share: running a report against a scripted console, and
// comparing how the lines of its window are centred. The tests then look at two results, the
// window on the screen and the text that reached the fake printer in `printer.jobs`.
class ReportsMenuTest : public ReportsTest {
 protected:
  // Runs a report procedure; the outcome window is checked while it waits for its key.
  void run_report(TestStation& s, app::Procedure proc, const std::function<void()>& while_waiting) {
    // The check must stand before the key in the script: the read that takes Enter first runs the
    // checks in front of it, with the window still up. Queued after Enter, it would wait for
    // another read.
    s.console.check(while_waiting);
    s.console.push(key::Enter);
    proc(s.program);
    // An empty script shows both that the check ran and that the key was read. A window asking for
    // a second key would throw OutOfKeys instead.
    EXPECT_TRUE(s.console.empty()) << "the window waits for one key";
    EXPECT_EQ(0, s.program.ACTION);
  }
  // Each text's middle lies within half a cell of the first one's.
  static void expect_centred_lines(TestStation& s, const std::vector<std::string>& texts) {
    std::optional<double> middle;
    for (const std::string& t : texts) {
      // r ends at 26 when no row holds the text; the ASSERT then leaves this helper before row(26)
      // is asked for, while the calling test goes on.
      int r = 1;
      while (r <= 25 && s.row(r).find(t) == std::string::npos) ++r;
      ASSERT_LE(r, 25) << t << " is not on the screen";
      // REPORT PRINTED is 14 long, so at offset 33 its middle is 40. The 9 characters of "3
      // records" can start at 35 or 36, giving 39.5 or 40.5; both pass, since an odd length cannot
      // share the exact middle of an even one.
      const double m = double(s.row(r).find(t)) + double(t.size()) / 2;
      if (!middle) middle = m;
      EXPECT_LE(std::abs(m - *middle), 0.5) << t;
    }
  }
};

TEST_F(ReportsMenuTest, UserReportListsEveryUserInNameOrderWithTheCount) {
  auto s = open_station();
  // The names go in out of order and two last names differ only in case, so the golden file pins
  // the sorting as well as the layout.
  add_user(s->store(), "smith", "JOHN", 2175551234, 10);
  add_user(s->store(), "ADAMS", "MARY", 0, 99);
  add_user(s->store(), "Smith", "ALAN", 3125550000, 5, 2108);
  const int flushes = s->console.flushes;
  // The callback refers to locals of this test, so printing must happen before the test body ends.
  printer.on_print = [&] {
    EXPECT_GT(s->console.flushes, flushes) << "the screen reaches the terminal first";
  };
  run_report(*s, app::USRRPT, [&] {
    expect_centred_lines(*s, {"REPORT PRINTED", "Report in USERS.PRN", "3 records", "Press any key"});
    EXPECT_TRUE(on_screen(*s, "REPORT PRINTED"));
    EXPECT_TRUE(on_screen(*s, "Report in USERS.PRN"));
    EXPECT_TRUE(on_screen(*s, "3 records"));
    EXPECT_TRUE(on_screen(*s, "No print command (ORLEVAN_PRINT)"));
  });
  // There is a job even though the window reports no print command.
  ASSERT_EQ(1u, printer.jobs.size());
  EXPECT_EQ(path("USERS.PRN"), printer.jobs[0].name);
  golden::expect_printout("app", "users", printer.jobs[0].text);
}

TEST_F(ReportsMenuTest, ProgramReportHasDescriptionsStorageCountAndTotalSize) {
  auto s = open_station();
  add_program(s->store(), "ZIPPER.ZIP", 123456, "File packer", "fourth line");
  add_program(s->store(), "ANSI.COM", 1024, "Screen driver");
  // Only a second description line and a floppy label: the blank lines and values are left out.
  data::Station& st = s->store();
  // Clearing first keeps values left in the record buffer by earlier work out of this record,
  // which sets just three fields.
  st.CLEAR(st.PRG());
  data::prg::PROGNAME.set_text(st.PRG().data(), "NOTES.TXT");
  data::prg::DESCRIPT2.set_text(st.PRG().data(), "Read me first");
  data::prg::FLOPPYLABLE.set_text(st.PRG().data(), "DISK 7");
  st.ADD(st.PRG());
  printer.command = "lp -d board";
  run_report(*s, app::PRGRPT, [&] { EXPECT_TRUE(on_screen(*s, "Sent to: lp -d board")); });
  ASSERT_EQ(1u, printer.jobs.size());
  EXPECT_EQ(path("PROGRAMS.PRN"), printer.jobs[0].name);
  golden::expect_printout("app", "programs", printer.jobs[0].text);
}

TEST_F(ReportsMenuTest, CostReportListsTheLedgerAndTheMonthlySummary) {
  auto s = open_station();
  // The bills come from the fixture: changing them changes both the count of 4 and the golden
  // file.
  add_winter_bills(s->store());
  run_report(*s, app::COSTRPT, [&] { EXPECT_TRUE(on_screen(*s, "4 records")); });
  ASSERT_EQ(1u, printer.jobs.size());
  EXPECT_EQ(path("COSTS.PRN"), printer.jobs[0].name);
  golden::expect_printout("app", "costs", printer.jobs[0].text);
}

TEST_F(ReportsMenuTest, ReportsOverEmptyFilesPrintHeadingAndNoRecords) {
  auto s = open_station();
  // One station runs all three reports in turn, so the jobs add up to three.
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
  // A copy taken before the window opens; the rows are compared with it once the window has
  // closed.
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
  // A window that looked at last_key instead of reading a new key would close at once and leave
  // Esc in the script.
  s->ui().last_key = key::CtrlEnter;  // the menu item was started by Ctrl-Enter
  s->console.push(key::Esc);
  app::USRRPT(s->program);
  EXPECT_EQ(1, s->console.keys_read);
}

TEST_F(ReportsMenuTest, ListsOfTheTablesMarkTheHighlightedRecordAndSayWhatTheMarkMeans) {
  auto s = open_station();
  data::Station& st = s->store();
  add_user(st, "BAKER", "ANN", 0, 1);
  add_user(st, "ADAMS", "BOB", 0, 1);
  // Pointers follow the order of adding: POINTER stands at ADAMS, added last, so one less is
  // BAKER. The GET then makes BAKER the current record, the one the list marks.
  const auto baker = st.POINTER(st.BBS()) - 1;
  st.GET(st.BBS(), baker);
  s->console.push(key::Enter);
  app::print_user_list(s->program);
  ASSERT_EQ(1u, printer.jobs.size());
  EXPECT_EQ(path("USERLIST.PRN"), printer.jobs[0].name);
  EXPECT_NE(std::string::npos, printer.jobs[0].text.find("  ADAMS                BOB"));
  EXPECT_NE(std::string::npos, printer.jobs[0].text.find("> BAKER                ANN"));
  EXPECT_LT(printer.jobs[0].text.find("ADAMS"), printer.jobs[0].text.find("BAKER"));
  EXPECT_NE(std::string::npos, printer.jobs[0].text.find("\n> marks the user highlighted when printed\n"));
  EXPECT_EQ(std::string::npos, printer.jobs[0].text.find("(000)")) << "blank phones print blank";
  // The size test makes an empty buffer fail the comparison instead of being read, and substr
  // drops whatever follows the five letters.
  EXPECT_EQ("BAKER", st.BBS().buffer.size() ? data::bbs::LNAME.text(st.BBS().data()).substr(0, 5) : "")
      << "the record buffer is given back";

  add_program(st, "B.ZIP", 2000, "b");
  // A.ZIP is added last and no GET follows, so it is the current record and gets the mark,
  // although it sorts first. The sizes 2000 and 1000 make the 3,000 bytes below.
  add_program(st, "A.ZIP", 1000, "a");
  s->console.push(key::Enter);
  app::print_catalogue(s->program);
  ASSERT_EQ(2u, printer.jobs.size());
  EXPECT_EQ(path("CATALOG.PRN"), printer.jobs[1].name);
  EXPECT_NE(std::string::npos, printer.jobs[1].text.find("> A.ZIP"));
  EXPECT_NE(std::string::npos, printer.jobs[1].text.find("2 programs, 3,000 bytes"));
  EXPECT_NE(std::string::npos, printer.jobs[1].text.find("\n> marks the program highlighted when printed\n"));

  // Pointer 0 stands for no highlighted record, so the line explaining the mark is absent and two
  // headings remain.
  for (const reports::Report& unmarked : {reports::user_list(st, 0), reports::catalogue_list(st, 0)})
    EXPECT_EQ(2u, unmarked.headings.size()) << "no mark, nothing to explain";
}

}  // namespace
}  // namespace reports_test
