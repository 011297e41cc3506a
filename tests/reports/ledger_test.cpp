#include "reports/ledger.h"

#include <gtest/gtest.h>

#include "screen/dates.h"

namespace reports {
namespace {

using screen::day_number;

// Bills from November 1993 to February 1994: December's is paid in January, January's is paid
// only in part, February's not at all, and one entry carries no dates.
// Built on first use: day_number relies on a constant of its own unit, not ready during static
// initialisation of this one.
std::vector<LedgerEntry> fixture() {
  return {
      {.bill_date = day_number(1993, 11, 20),
       .billed = 4250,
       .paid_date = day_number(1993, 11, 28),
       .paid = 4250},
      {.bill_date = day_number(1993, 12, 20),
       .billed = 6120,
       .paid_date = day_number(1994, 1, 5),
       .paid = 6120},
      {.bill_date = day_number(1994, 1, 20),
       .billed = 5575,
       .paid_date = day_number(1994, 1, 30),
       .paid = 3000},
      {.bill_date = day_number(1994, 2, 20), .billed = 3900},
      {.billed = 1000},
  };
}

TEST(LedgerTest, MonthlyTotalsAcrossAYearBoundaryWithUnpaidBills) {
  const Summary s = monthly_summary(fixture());
  const std::vector<MonthTotal> want = {
      {0, 0, 1000, 0},       {1993, 11, 4250, 4250}, {1993, 12, 6120, 0},  // paid the next year
      {1994, 1, 5575, 9120},  // December's payment and part of January's
      {1994, 2, 3900, 0},
  };
  EXPECT_EQ(want, s.months);
  EXPECT_EQ(20845, s.billed);
  EXPECT_EQ(13370, s.paid);
  EXPECT_EQ(7475, s.balance());
  EXPECT_EQ(3, s.unpaid);  // January's in part, February's, the undated one
  EXPECT_EQ(9120, s.largest());
  EXPECT_EQ("Dec 1993", month_label(s.months[2]));
  EXPECT_EQ("no date", month_label(s.months[0]));
}

TEST(LedgerTest, PaymentWithoutDateCountsInTheBillsMonth) {
  const LedgerEntry e[] = {{.bill_date = day_number(1994, 5, 2), .billed = 100, .paid = 100}};
  const Summary s = monthly_summary(e);
  ASSERT_EQ(1u, s.months.size());
  EXPECT_EQ((MonthTotal{1994, 5, 100, 100}), s.months[0]);
  EXPECT_EQ(0, s.unpaid);
}

TEST(LedgerTest, EmptyLedger) {
  const Summary s = monthly_summary({});
  EXPECT_TRUE(s.months.empty());
  EXPECT_EQ(0, s.largest());
}

TEST(LedgerTest, MoneyText) {
  const std::pair<std::int64_t, const char*> cases[] = {{0, "0.00"},
                                                        {5, "0.05"},
                                                        {-75, "-0.75"},
                                                        {123450, "1,234.50"},
                                                        {9999999, "99,999.99"},
                                                        {-9999999, "-99,999.99"}};
  for (const auto& [cents, text] : cases) EXPECT_EQ(text, money_text(cents)) << cents;
}

TEST(LedgerTest, BarLengthsScaleToTheLargestMonth) {
  struct Case {
    std::int64_t amount, largest;
    int width, want;
  } cases[] = {
      {100, 100, 20, 20}, {50, 100, 20, 10}, {1, 100000, 20, 1},  // a small amount still shows
      {0, 100, 20, 0},    {-50, 100, 20, 0}, {100, 0, 20, 0},    {74, 100, 10, 7}, {75, 100, 10, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, bar_length(c.amount, c.largest, c.width)) << c.amount << "/" << c.largest;
}

TEST(LedgerTest, BarPairCellsShowBilledAboveAndPaidBelow) {
  const MonthTotal m{1994, 1, 100, 50};
  const auto cells = bar_pair(m, 100, 4, 0x0E, 0x2, 0x1);
  ASSERT_EQ(4u, cells.size());
  // Both bars: yellow upper half on green.
  EXPECT_EQ((platform::Cell{0xDF, 0x2E}), cells[0]);
  EXPECT_EQ((platform::Cell{0xDF, 0x2E}), cells[1]);
  // Billed only: yellow upper half on the blue background.
  EXPECT_EQ((platform::Cell{0xDF, 0x1E}), cells[2]);
  const MonthTotal paid_only{1994, 1, 0, 100};
  EXPECT_EQ((platform::Cell{0xDF, 0x21}), bar_pair(paid_only, 100, 1, 0x0E, 0x2, 0x1)[0]);
  EXPECT_EQ((platform::Cell{' ', 0x11}), bar_pair(MonthTotal{}, 100, 1, 0x0E, 0x2, 0x1)[0]);
  EXPECT_EQ("**# ", bar_pair_text(MonthTotal{1994, 1, 75, 50}, 100, 4));
}

}  // namespace
}  // namespace reports
