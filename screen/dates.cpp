// Day numbers through the days-from-civil count on a calendar whose years start in March, so that
// the leap day is the last day of its year and every month length but February's is fixed.
#include "screen/dates.h"

namespace screen {

namespace {

// Days from 1 March of year 0 (proleptic Gregorian) to the given date.
std::int64_t days_from_epoch(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = int(y - era * 400);                               // 0 .. 399
  const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // 0 .. 365
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // 0 .. 146096
  return era * 146097 + doe;
}

const std::int64_t kDayZero = days_from_epoch(1800, 12, 28);

}  // namespace

int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

bool valid_date(int year, int month, int day) {
  return year >= kFirstYear && year <= kLastYear && day >= 1 && day <= days_in_month(year, month);
}

std::int32_t day_number(int year, int month, int day) {
  return std::int32_t(days_from_epoch(year, month, day) - kDayZero);
}

CivilDate civil_date(std::int32_t day) {
  const std::int64_t z = kDayZero + day;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = int(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp < 10 ? mp + 3 : mp - 9;
  return {int(yoe + era * 400) + (m <= 2), m, d};
}

std::int32_t parse_date(std::string_view text, int century_pivot) {
  int part[3] = {0, 0, 0}, len[3] = {0, 0, 0}, n = 0;
  bool blank = true;
  for (char c : text) {
    if (c == ' ') continue;
    blank = false;
    if (c == '/') {
      if (++n > 2) return -1;
    } else if (c >= '0' && c <= '9') {
      if (++len[n] > 4) return -1;
      part[n] = part[n] * 10 + (c - '0');
    } else {
      return -1;
    }
  }
  if (blank) return 0;
  if (n != 2 || len[0] == 0 || len[1] == 0 || (len[2] != 2 && len[2] != 4)) return -1;
  const int year = len[2] == 2 ? full_year(part[2], century_pivot) : part[2];
  if (!valid_date(year, part[0], part[1])) return -1;
  return day_number(year, part[0], part[1]);
}

}  // namespace screen
