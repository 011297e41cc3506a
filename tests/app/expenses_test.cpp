// The cost analysis: the ledger table over BBSPHONE.DAT, its entry form and the monthly summary.
#include "app/expenses.h"

#include <gtest/gtest.h>

#include "app/phn_upd.h"
#include "app/procedures.h"
#include "tests/app/ledger_fixture.h"

namespace reports_test {
namespace {

namespace key = platform::key;
namespace phn = data::phn;
using forms_test::TestStation;
using screen::day_number;

class ExpensesTest : public ReportsTest {
 protected:
  // Types one whole entry into the form, field by field, from its first data field.
  static void type_entry(TestStation& s) {
    s.console.type("012094");  // bill date, overwrite mode
    s.console.push(key::Enter);
    s.console.type("5550001");
    s.console.push(key::Enter);
    s.console.type("42.5");  // typed as written: 42.50
    s.console.push(key::Enter);
    s.console.type("013094");
    s.console.push(key::Enter);
    s.console.type("30");
    s.console.push(key::Enter);
    s.console.type("12.50");
    s.console.push(key::Enter);
    s.console.type("check");
    s.console.push(key::Enter);
    s.console.type("1002");
  }
  static std::int64_t field(data::Station& st, std::int64_t record, const data::Field& f) {
    st.GET(st.PHN(), record);
    return f.number(st.PHN().data());
  }
};

TEST_F(ExpensesTest, FormShowsAndStoresEveryFieldThroughItsPicture) {
  auto s = open_station();
  data::Station& st = s->store();
  st.CLEAR(st.PHN());
  s->program.ACTION = 1;
  type_entry(*s);
  s->console.check([&] {
    // The window at row 6, column 18: the fields from column 35, the message line on row 17.
    EXPECT_EQ(" 1/20/94", s->row(9, 35, 8));
    EXPECT_EQ("    5550001", s->row(10, 35, 11));
    EXPECT_EQ("    42.50", s->row(11, 35, 9));
    EXPECT_EQ(" 1/30/94", s->row(12, 35, 8));
    EXPECT_EQ("    30.00", s->row(13, 35, 9));
    EXPECT_EQ("    12.50", s->row(14, 35, 9));
    EXPECT_EQ("CHECK", s->row(15, 35, 5));  // text fields are upper case
    EXPECT_EQ("  1002", s->row(16, 35, 6));
    EXPECT_EQ("     Record will be Added     ", s->row(17, 26, 30));
    EXPECT_NE(std::string::npos, s->row(19).find("CNTRL-ENTER=Save"));
  });
  s->console.push(key::Enter);
  app::PHN_UPD(s->program);
  EXPECT_EQ(0, s->program.ACTION);
  const std::int64_t added = st.POINTER(st.PHN());
  ASSERT_GT(added, 0);
  EXPECT_EQ(day_number(1994, 1, 20), field(st, added, phn::BILLDATE));
  EXPECT_EQ(5550001, field(st, added, phn::INVOICE));
  EXPECT_EQ(4250, field(st, added, phn::BILLAMOUNT));
  EXPECT_EQ(day_number(1994, 1, 30), field(st, added, phn::PAIDDATE));
  EXPECT_EQ(3000, field(st, added, phn::AMOUNTPAID));
  EXPECT_EQ(1250, field(st, added, phn::PHONEBAL));
  EXPECT_EQ("CHECK", phn::HOWPAID.text(st.PHN().data()));
  EXPECT_EQ(1002, field(st, added, phn::CHECKNUM));
}

TEST_F(ExpensesTest, FormChangeDeleteAndBackingOut) {
  auto s = open_station();
  data::Station& st = s->store();
  add_winter_bills(st);
  const std::int64_t feb = 3;  // the third entry added: February's, unpaid
  // Change: the paid date and amount are typed in, Ctrl-Enter saves from the middle.
  st.GET(st.PHN(), feb);
  s->program.ACTION = 2;
  s->console.push({key::Enter, key::Enter, key::Enter});
  s->console.type("030194");
  s->console.push(key::Enter);
  s->console.type("39");
  s->console.push(key::CtrlEnter);
  app::PHN_UPD(s->program);
  EXPECT_EQ(0, s->program.ACTION);
  EXPECT_EQ(3900, field(st, feb, phn::AMOUNTPAID));
  EXPECT_EQ(day_number(1994, 3, 1), field(st, feb, phn::PAIDDATE));

  // Esc in the first data field leaves with ACTION unchanged and nothing written.
  st.GET(st.PHN(), feb);
  s->program.ACTION = 2;
  s->console.type("1");
  s->console.push({key::Esc, key::Esc});
  app::PHN_UPD(s->program);
  EXPECT_EQ(2, s->program.ACTION);
  EXPECT_EQ(day_number(1994, 2, 20), field(st, feb, phn::BILLDATE));

  // Delete: another key beeps, Enter deletes.
  st.GET(st.PHN(), feb);
  s->program.ACTION = 3;
  s->console.check([&] { EXPECT_EQ("     Press Enter to Delete    ", s->row(17, 26, 30)); });
  s->console.push({'x', key::Enter});
  const int beeps = s->speaker.count();
  app::PHN_UPD(s->program);
  EXPECT_EQ(0, s->program.ACTION);
  EXPECT_EQ(beeps + 1, s->speaker.count());
  st.GET(st.PHN(), feb);
  EXPECT_EQ(35, st.ERRORCODE());
}

TEST_F(ExpensesTest, FormSeesAChangeMadeByAnotherStation) {
  auto s = open_station();
  auto other = open_station();
  data::Station& st = s->store();
  add_bill(st, day_number(1994, 1, 20), 1, 5575);
  const std::int64_t n = st.POINTER(st.PHN());
  st.GET(st.PHN(), n);
  s->program.ACTION = 2;
  s->console.check([&] {
    data::Station& o = other->store();
    o.GET(o.PHN(), n);
    phn::AMOUNTPAID.set_number(o.PHN().data(), 100);
    o.PUT(o.PHN());
  });
  s->console.push(key::CtrlEnter);
  s->console.check([&] {
    EXPECT_EQ("  CHANGED BY ANOTHER STATION  ", s->row(17, 26, 30));
    EXPECT_EQ("     1.00", s->row(13, 35, 9)) << "the stored entry is shown";
  });
  s->console.push(key::CtrlEnter);
  app::PHN_UPD(s->program);
  EXPECT_EQ(0, s->program.ACTION);
  EXPECT_EQ(100, field(st, n, phn::AMOUNTPAID));
}

TEST_F(ExpensesTest, SummaryShowsMonthsTotalsAndBarsAcrossTheYearBoundary) {
  auto s = open_station();
  add_winter_bills(s->store());
  s->console.check([&] {
    // The window at row 2, column 2: month rows from screen row 7.
    EXPECT_NE(std::string::npos, s->row(3).find("MONTHLY  SUMMARY"));
    const char* want[] = {
        "Nov 1993       42.50       42.50        0.00",
        "Dec 1993       61.20        0.00       61.20",
        "Jan 1994       55.75       91.20      -35.45",
        "Feb 1994       39.00        0.00       39.00",
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(want[i], s->row(7 + i, 4, 44)) << "month " << i;
    EXPECT_EQ(std::string(44, ' '), s->row(11, 4, 44)) << "rows after the last month are blank";
    EXPECT_EQ("Total         198.45      133.70       64.75", s->row(20, 4, 44));
    EXPECT_EQ("2 bills not paid in full", s->row(21, 4, 24));
    // January's paid 91.20 is the largest month: the whole bar width, green below; its bill of
    // 55.75 covers 17 of the 28 cells above it in yellow.
    const int bar = 2 + 49 - 1;
    EXPECT_EQ((platform::Cell{0xDF, 0x2E}), s->video().get(9, bar));
    EXPECT_EQ((platform::Cell{0xDF, 0x2E}), s->video().get(9, bar + 16));
    EXPECT_EQ((platform::Cell{0xDF, 0x25}), s->video().get(9, bar + 17));
    EXPECT_EQ((platform::Cell{0xDF, 0x25}), s->video().get(9, bar + 27));
    // December: billed only, nothing paid in the month.
    EXPECT_EQ((platform::Cell{0xDF, 0x5E}), s->video().get(8, bar));
    EXPECT_EQ((platform::Cell{' ', 0x55}), s->video().get(8, bar + 27));
  });
  s->console.push(key::Esc);
  app::EXPENSES_SUMMARY(s->program);
  EXPECT_TRUE(s->console.empty());
}

TEST_F(ExpensesTest, SummaryScrollsAYearAtATimeAndPrints) {
  auto s = open_station();
  for (int m = 0; m < 15; ++m) add_bill(s->store(), day_number(1993 + m / 12, m % 12 + 1, 10), m, 1000 + m);
  s->console.check([&] {  // the latest twelve months first
    EXPECT_EQ("Apr 1993", s->row(7, 4, 8));
    EXPECT_EQ("Mar 1994", s->row(18, 4, 8));
    EXPECT_NE(std::string::npos, s->row(21).find("4-15 of 15"));
  });
  s->console.push(key::PgUp);
  s->console.check([&] { EXPECT_EQ("Jan 1993", s->row(7, 4, 8)); });
  s->console.push(key::Down);
  s->console.check([&] { EXPECT_EQ("Feb 1993", s->row(7, 4, 8)); });
  s->console.push(key::Up);
  s->console.check([&] { EXPECT_EQ("Jan 1993", s->row(7, 4, 8)); });
  s->console.push({key::F10, key::Enter});  // prints; Enter closes the printout's window
  s->console.push(key::CtrlEnter);
  app::EXPENSES_SUMMARY(s->program);
  ASSERT_EQ(1u, printer.jobs.size());
  EXPECT_EQ(path("COSTS.PRN"), printer.jobs[0].name);
}

TEST_F(ExpensesTest, LedgerOpensOnAnEmptyFileAddsAnEntryShowsTheSummaryAndReturns) {
  auto s = open_station();
  // The empty ledger forces an add at once.
  s->console.check([&] { EXPECT_NE(std::string::npos, s->row(7).find("PHONE  LEDGER")); });
  type_entry(*s);
  s->console.push(key::Enter);
  s->console.check([&] {
    EXPECT_NE(std::string::npos, s->row(3).find("COST  ANALYSIS"));
    EXPECT_EQ(" 1/20/94     5550001     42.50  1/30/94     30.00     12.50 CHECK   1002", s->row(8, 4, 72));
    EXPECT_EQ(0x75, s->video().get(8, 3).attr) << "the bar on the new entry";
    EXPECT_NE(std::string::npos, s->row(22).find("F10=Summary"));
  });
  s->console.push(key::F10);
  s->console.check([&] { EXPECT_EQ("Jan 1994       42.50       30.00       12.50", s->row(7, 4, 44)); });
  s->console.push(key::Esc);
  s->console.check([&] { EXPECT_NE(std::string::npos, s->row(3).find("COST  ANALYSIS")); });
  s->console.push(key::Esc);
  s->program.ACTION = 0;
  app::EXPENSES(s->program);
  EXPECT_TRUE(s->console.empty());
  EXPECT_EQ(0, s->program.ACTION);
}

}  // namespace
}  // namespace reports_test
