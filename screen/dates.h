// Dates as day numbers: a 32-bit count of days where day 4 is 1 January 1801 (day 0 is 28 December
// 1800) and one day follows another in the Gregorian calendar. Only days 4 .. 109211 (1 January 1801
// to 31 December 2099) are dates on the screen; a cleared date field holds 0, "no date".
#pragma once

#include <cstdint>
#include <string_view>

namespace screen {

constexpr std::int32_t kFirstDay = 4;      // 1 January 1801
constexpr std::int32_t kLastDay = 109211;  // 31 December 2099
constexpr int kFirstYear = 1801, kLastYear = 2099;

struct CivilDate {
  int year = 0, month = 0, day = 0;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

constexpr bool is_leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
int days_in_month(int year, int month);  // 0 for a month outside 1..12
// True when the triple names a day of 1801 .. 2099.
bool valid_date(int year, int month, int day);
// The day number of any Gregorian date (no range check: 28 December 1800 gives 0).
std::int32_t day_number(int year, int month, int day);
// The calendar date of any day number (no range check).
CivilDate civil_date(std::int32_t day);
constexpr bool is_date_day(std::int32_t day) { return day >= kFirstDay && day <= kLastDay; }

// The year that a typed two-digit year yy (0-99) means: 20yy when yy is below the century pivot,
// else 19yy. Pivot 0, the default, makes every two-digit year 19yy.
constexpr int full_year(int yy, int century_pivot = 0) { return yy < century_pivot ? 2000 + yy : 1900 + yy; }

// A date typed as month/day/year: "m/d/yy" (two-digit years as full_year gives them) or "m/d/yyyy"
// (1801 .. 2099). Gives the day number, 0 for an all-blank text, -1 for anything that is not such a date.
std::int32_t parse_date(std::string_view text, int century_pivot = 0);

}  // namespace screen
