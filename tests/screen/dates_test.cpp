/*
 * Checks that day numbers and calendar dates convert into each other, that leap years follow the
 * century rule, and that typed dates are read or refused. A few anchor days fix the scale, a walk
 * over the whole range proves the days between them consecutive, and the parsing table then relies
 * on the same day numbers.
 */
#include "screen/dates.h"

#include <gtest/gtest.h>

namespace {

using screen::CivilDate;

TEST(Dates, AnchorDays) {
  // Day 4 is 1 January 1801. The 100 years to 1901 hold 36500 days and 24 leap days, as 1900 has
  // none, so 1 January 1901 is 4 + 36524 = 36528.
  const struct {
    std::int32_t day;
    CivilDate date;
  } cases[] = {
      {0, {1800, 12, 28}},      {4, {1801, 1, 1}},      {36528, {1901, 1, 1}},
      {109211, {2099, 12, 31}}, {109212, {2100, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen::civil_date(c.day), c.date) << c.day;
    EXPECT_EQ(screen::day_number(c.date.year, c.date.month, c.date.day), c.day) << c.day;
  }
}

TEST(Dates, EveryDayOfTheRangeRoundTripsAndFollowsTheDayBefore) {
  CivilDate prev = screen::civil_date(screen::kFirstDay - 1);
  EXPECT_EQ(prev, (CivilDate{1800, 12, 31}));
  for (std::int32_t d = screen::kFirstDay; d <= screen::kLastDay; ++d) {
    const CivilDate c = screen::civil_date(d);
    // ASSERT ends the walk at the first bad day, where EXPECT could report an error for each of
    // some 109,000 days.
    ASSERT_TRUE(screen::valid_date(c.year, c.month, c.day)) << d;
    ASSERT_EQ(screen::day_number(c.year, c.month, c.day), d);
    // The next calendar day: same month and day + 1, or the first of the next month or year.
    const bool next_day = c.year == prev.year && c.month == prev.month && c.day == prev.day + 1;
    const bool next_month = c.day == 1 && prev.day == screen::days_in_month(prev.year, prev.month) &&
                            ((c.year == prev.year && c.month == prev.month + 1) ||
                             (c.year == prev.year + 1 && c.month == 1 && prev.month == 12));
    ASSERT_TRUE(next_day || next_month) << d;
    prev = c;
  }
  EXPECT_EQ(prev, (CivilDate{2099, 12, 31}));
}

TEST(Dates, LeapYears) {
  EXPECT_FALSE(screen::is_leap(1900));
  EXPECT_TRUE(screen::is_leap(2000));
  EXPECT_TRUE(screen::is_leap(1996));
  EXPECT_FALSE(screen::is_leap(1801));
  EXPECT_EQ(screen::days_in_month(1900, 2), 28);
  EXPECT_EQ(screen::days_in_month(2000, 2), 29);
  // 1 March follows 28 February in 1900 and 29 February in 2000.
  EXPECT_EQ(screen::day_number(1900, 3, 1) - screen::day_number(1900, 2, 28), 1);
  EXPECT_EQ(screen::day_number(2000, 3, 1) - screen::day_number(2000, 2, 28), 2);
  EXPECT_EQ(screen::day_number(2000, 1, 1) - screen::day_number(1999, 1, 1), 365);
  EXPECT_EQ(screen::day_number(2001, 1, 1) - screen::day_number(2000, 1, 1), 366);
}

TEST(Dates, ParseTypedDates) {
  // A day of 0 means blank text and -1 a refused date. Neither can be a real result, since the
  // earliest date accepted, 1/1/1801, is day 4.
  const struct {
    const char* text;
    std::int32_t day;
  } cases[] = {
      {"01/01/01", 36528},  // two-digit years mean 19yy
      {"1/1/1801", 4},
      {"12/31/2099", 109211},
      {"12/31/99", screen::day_number(1999, 12, 31)},
      {"02/29/2000", screen::day_number(2000, 2, 29)},
      {"        ", 0},
      {"", 0},
      {"1/1/1800", -1},
      {"1/1/2100", -1},  // four-digit years only 1801 .. 2099
      {"13/01/90", -1},
      {"02/30/90", -1},
      {"02/29/00", -1},  // 1900 is no leap year
      {"00/10/90", -1},
      {"10/32/90", -1},
      {"1/1/190", -1},
      {"1-1-90", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(screen::parse_date(c.text), c.day) << c.text;
}

}  // namespace
