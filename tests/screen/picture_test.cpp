/*
 * Checks both directions of a screen field: a value becomes fixed-width text through a picture,
 * and the text held in the field goes back into the bound variable. Most tests run a table of
 * cases and print the input, so a failure names its row. The storing tests bind a VarRef to a
 * small local byte array, set a starting value, store a text and read the number back. Two rules
 * recur: a text equal to what the variable already shows changes nothing, and two-digit years need
 * a pivot to find their century.
 */
#include "screen/picture.h"

#include <gtest/gtest.h>

#include <array>

#include "screen/dates.h"

namespace {

using screen::Picture;
using screen::VarRef;

// Ten digit places, filled with leading zeros: 5551234 shows as (000) 555-1234. An eleventh digit
// turns all 14 characters into asterisks.
const Picture kPhone = Picture::pattern("(###) ###-####");
// Five places before the point and two after it, plus the point and a sign place, make nine
// characters.
const Picture kMoney = Picture::money(5, 2);

TEST(Picture, ShowsNumbers) {
  const struct {
    Picture pic;
    // Whole units of the last decimal place, so 123456 under kMoney means 1234.56.
    std::int64_t value;
    const char* shown;
  } cases[] = {
      {Picture::number(9), 123456, "   123456"},
      {Picture::number(9), 0, "        0"},
      {Picture::number(9), 999999999, "999999999"},
      {Picture::number(9), 1234567890, "*********"},
      {Picture::number(6), 10, "    10"},
      {Picture::number(6), -12, "   -12"},
      {Picture::number(6), -12345, "-12345"},
      {Picture::number(6), -123456, "******"},  // no place for the sign
      {kPhone, 1234567890, "(123) 456-7890"},
      {kPhone, 0, "(000) 000-0000"},
      {kPhone, 5551234, "(000) 555-1234"},
      {kPhone, 12345678901, "**************"},
      {kMoney, 0, "     0.00"},
      {kMoney, 5, "     0.05"},
      {kMoney, -50, "    -0.50"},
      {kMoney, 123456, "  1234.56"},
      {kMoney, 9999999, " 99999.99"},
      {kMoney, -9999999, "-99999.99"},
      {kMoney, 10000000, "*********"},
      {Picture::text(5), 42, "42   "},
  };
  for (const auto& c : cases) EXPECT_EQ(screen::format_number(c.pic, c.value), c.shown) << c.value;
}

// Day 4 is 1 January 1801 and day 109211 is 31 December 2099. Days outside that range show only
// the slashes, just as day 0 does.
TEST(Picture, ShowsDates) {
  const struct {
    std::int32_t day;
    const char* shown;
  } cases[] = {
      {0, "  /  /  "},
      {3, "  /  /  "},
      {4, " 1/01/01"},  // a two-digit year: 1801 and 1901 look alike
      {36528, " 1/01/01"},
      {109211, "12/31/99"},
      {screen::day_number(1991, 1, 5), " 1/05/91"},
      {screen::day_number(1994, 10, 3), "10/03/94"},
      {109212, "  /  /  "},
      {-5, "  /  /  "},
      {screen::day_number(1990, 12, 31), "12/31/90"},
      {screen::day_number(2000, 2, 29), " 2/29/00"},
  };
  for (const auto& c : cases) EXPECT_EQ(screen::format_number(Picture::date(), c.day), c.shown) << c.day;
}

TEST(Picture, FormatsBoundVariables) {
  // One buffer serves several variables in turn. Each sets its own value before it is formatted,
  // because the bytes still hold the previous variable's.
  std::array<std::uint8_t, 6> b{};
  char s[8] = {'S', 'm', 'i', 't', 'h', ' ', ' ', ' '};
  EXPECT_EQ(screen::format(Picture::text(8), VarRef::string(s, 8)), "Smith   ");
  EXPECT_EQ(screen::format(Picture::text(4), VarRef::string(s, 8)), "Smith   ");  // the whole variable

  const VarRef zip = VarRef::decimal(b.data(), 5, 0);
  zip.set_number(12345);
  EXPECT_EQ(screen::format(Picture::number(6), zip), " 12345");
  // A text picture puts the number at the left and pads on the right, where a number picture
  // aligns it to the right.
  EXPECT_EQ(screen::format(Picture::text(6), zip), "12345 ");

  const VarRef amount = VarRef::decimal(b.data(), 5, 2);
  amount.set_number(-1250);
  EXPECT_EQ(screen::format(kMoney, amount), "   -12.50");
  EXPECT_EQ(screen::format(Picture::text(10), amount), "-12.50    ");

  const VarRef phone = VarRef::decimal(b.data(), 11, 0);
  phone.set_number(1234567890);
  EXPECT_EQ(screen::format(kPhone, phone), "(123) 456-7890");

  const VarRef day = VarRef::long_int(b.data());
  day.set_number(36528);
  EXPECT_EQ(screen::format(Picture::date(), day), " 1/01/01");
  // An unbound variable gives plain blanks as wide as the picture, without the slashes that day 0
  // shows.
  EXPECT_EQ(screen::format(Picture::date(), VarRef{}), "        ");
}

TEST(Picture, StoresHeldTexts) {
  const struct {
    Picture pic;
    // The digits are those before the point: DECIMAL(5,2) here holds up to 99999.99, stored as
    // 9999999.
    int digits, decimals;  // 0 digits: a LONG
    // Rows that expect 0 start from another number, so a store that did nothing would fail them.
    std::int64_t before;
    const char* held;
    // Scaled by the variable's decimals: with two of them -1.5e2 becomes -15000, and 12.346 rounds
    // to 12.35, stored as 1235.
    std::int64_t after;
  } cases[] = {
      {Picture::number(6), 5, 0, 0, "   123", 123},
      {Picture::number(6), 5, 0, 0, "  -123", -123},
      {Picture::number(6), 5, 0, 0, "123456", 99999},  // beyond DECIMAL(5,0): the nearest limit
      {Picture::number(6), 5, 0, 7, "     0", 0},
      {kPhone, 11, 0, 0, "(123) 456-7890", 1234567890},
      {kPhone, 11, 0, 5, "(000) 000-0000", 0},
      {kMoney, 5, 2, 0, "   -12.34", -1234},
      {kMoney, 5, 2, 0, " 99999.99", 9999999},
      {Picture::date(), 0, 0, 0, "12/31/90", screen::day_number(1990, 12, 31)},
      {Picture::date(), 0, 0, 0, "01/01/01", 36528},
      {Picture::date(), 0, 0, 500, "  /  /  ", 0},
      {Picture::date(), 0, 0, 500, "13/01/90", 0},  // an impossible date stores no date
      {Picture::date(), 0, 0, 500, "02/29/00", 0},
      {Picture::text(9), 9, 0, 0, "123456   ", 123456},  // a number typed in a text field
      {Picture::text(9), 5, 2, 0, "-1.5e2   ", -15000},
      {Picture::text(9), 5, 2, 0, "12.346   ", 1235},
      {Picture::text(9), 5, 0, 9, "         ", 0},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 6> b{};
    const VarRef v = c.digits ? VarRef::decimal(b.data(), c.digits, c.decimals) : VarRef::long_int(b.data());
    v.set_number(c.before);
    screen::store(c.pic, c.held, v);
    EXPECT_EQ(v.number(), c.after) << c.held;
  }
}

// Typed two-digit years: below the century pivot 20yy, from it on 19yy; pivot 0 is the default.
TEST(Picture, TwoDigitYearsFollowTheCenturyPivot) {
  const struct {
    int pivot;
    const char* typed;
    std::int32_t stored;
  } cases[] = {
      {0, "12/01/26", screen::day_number(1926, 12, 1)},   {50, "12/01/26", screen::day_number(2026, 12, 1)},
      {50, " 5/05/94", screen::day_number(1994, 5, 5)},   {50, " 1/01/49", screen::day_number(2049, 1, 1)},
      {50, " 1/01/50", screen::day_number(1950, 1, 1)},   {1, " 1/01/00", screen::day_number(2000, 1, 1)},
      {99, "12/31/98", screen::day_number(2098, 12, 31)}, {99, "12/31/99", screen::day_number(1999, 12, 31)},
      {50, " 2/29/00", screen::day_number(2000, 2, 29)},  {0, " 2/29/00", 0},  // 1900 had no 29 February
  };
  for (const auto& c : cases) {
    // Zero bytes are day 0, which shows as bare slashes. The typed text therefore differs from
    // what the variable shows and is really parsed.
    std::array<std::uint8_t, 4> b{};
    const VarRef day = VarRef::long_int(b.data());
    screen::store(Picture::date(), c.typed, day, c.pivot);
    EXPECT_EQ(day.number(), c.stored) << c.pivot << " " << c.typed;
    // An impossible date is -1 from parse_date, while store writes 0 for it.
    EXPECT_EQ(screen::parse_date(c.typed, c.pivot), c.stored ? c.stored : -1) << c.pivot << " " << c.typed;
  }
  // A date the user did not retype keeps its century, whatever the pivot.
  std::array<std::uint8_t, 4> b{};
  const VarRef day = VarRef::long_int(b.data());
  day.set_number(screen::day_number(1926, 12, 1));
  // Day and text agree here: 1926 shows as 12/01/26, which typed afresh under pivot 50 would mean
  // 2026.
  screen::store(Picture::date(), screen::format(Picture::date(), day), day, 50);
  EXPECT_EQ(day.number(), screen::day_number(1926, 12, 1));
}

TEST(Picture, StoringWhatTheVariableShowsKeepsItsValue) {
  std::array<std::uint8_t, 6> b{};
  // A date of 2005 shows as 05, which typed would mean 1905.
  const VarRef day = VarRef::long_int(b.data());
  day.set_number(screen::day_number(2005, 6, 1));
  screen::store(Picture::date(), " 6/01/05", day);
  EXPECT_EQ(day.number(), screen::day_number(2005, 6, 1));
  // One changed digit makes it a newly typed date, so the default pivot 0 applies and 05 becomes
  // 1905.
  screen::store(Picture::date(), " 6/02/05", day);
  EXPECT_EQ(day.number(), screen::day_number(1905, 6, 2));

  // Asterisks: a value the picture cannot show survives a pass through its field.
  const VarRef phone = VarRef::decimal(b.data(), 11, 0);
  // Eleven digits, one more than kPhone has places for, so the field text is all asterisks.
  phone.set_number(12345678901);
  screen::store(kPhone, screen::format(kPhone, phone), phone);
  EXPECT_EQ(phone.number(), 12345678901);
  screen::store(kPhone, "**************", phone);
  EXPECT_EQ(phone.number(), 12345678901);
}

TEST(Picture, StoresTextIntoStrings) {
  // Filled with x so that any byte store fails to pad would show. The array has no room for a
  // terminator, hence the explicit length in the comparisons.
  char s[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  screen::store(Picture::text(6), "AB", VarRef::string(s, 6));
  EXPECT_EQ(std::string(s, 6), "AB    ");
  screen::store(Picture::text(6), "ABCDEFGH", VarRef::string(s, 6));
  EXPECT_EQ(std::string(s, 6), "ABCDEF");
}

// Blank or all-zero parts mean no date and give 0. A single zero part, or a day past the month's
// end, is an error and gives -1.
TEST(Picture, ShownDates) {
  EXPECT_EQ(screen::shown_date("  /  /  "), 0);
  EXPECT_EQ(screen::shown_date("00/00/00"), 0);
  EXPECT_EQ(screen::shown_date("12/31/90"), screen::day_number(1990, 12, 31));
  EXPECT_EQ(screen::shown_date("12/00/90"), -1);
  EXPECT_EQ(screen::shown_date("00/12/90"), -1);
  EXPECT_EQ(screen::shown_date("12/32/90"), -1);
}

}  // namespace
