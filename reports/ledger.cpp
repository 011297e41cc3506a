/*
 * Adds ledger entries up into one total per month and turns amounts into printable text and paired
 * bars. monthly_summary collects the months in a map keyed by year and month, whose order becomes
 * the order of the rows. Summary::largest then gives the scale that the bar functions expect, so
 * that bars of different months can be compared. The screen and printer bars both take their
 * lengths from bar_length and so agree cell for cell.
 */
#include "reports/ledger.h"

#include <algorithm>
#include <map>

#include "screen/dates.h"

namespace reports {

namespace {

constexpr std::uint8_t kUpperHalf = 0xDF;

// Year and month of a day number; 0/0 for no date (or a day number outside the calendar).
std::pair<int, int> month_of(std::int32_t day) {
  if (!screen::is_date_day(day)) return {0, 0};
  const screen::CivilDate d = screen::civil_date(day);
  return {d.year, d.month};
}

}  // namespace

std::int64_t Summary::largest() const {
  // Starting at 0 means months with only negative amounts give a scale of 0, for which bar_length
  // draws nothing.
  std::int64_t m = 0;
  for (const MonthTotal& t : months) m = std::max({m, t.billed, t.paid});
  return m;
}

Summary monthly_summary(std::span<const LedgerEntry> entries) {
  std::map<std::pair<int, int>, MonthTotal> by_month;
  Summary s;
  auto month = [&](std::pair<int, int> ym) -> MonthTotal& {
    MonthTotal& t = by_month[ym];
    t.year = ym.first;
    t.month = ym.second;
    return t;
  };
  for (const LedgerEntry& e : entries) {
    const auto billed_in = month_of(e.bill_date);
    auto paid_in = month_of(e.paid_date);
    // 50.00 billed in January 1994 and paid without a payment date counts as paid in January 1994
    // too.
    if (paid_in.second == 0) paid_in = billed_in;
    month(billed_in).billed += e.billed;  // also makes the bill's month appear
    // Without the test, a payment date with no amount would add an empty month.
    if (e.paid != 0) month(paid_in).paid += e.paid;
    s.billed += e.billed;
    s.paid += e.paid;
    if (e.billed > 0 && e.paid < e.billed) ++s.unpaid;
  }
  for (auto& [ym, t] : by_month) s.months.push_back(t);  // the map's order: undated (0,0) first
  return s;
}

std::string month_label(const MonthTotal& m) {
  static constexpr const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (m.undated() || m.month > 12) return "no date";
  return std::string(kNames[m.month - 1]) + " " + std::to_string(m.year);
}

std::string money_text(std::int64_t cents) {
  const bool negative = cents < 0;
  // Negating as unsigned also gives the right magnitude for the lowest 64-bit value, which has no
  // positive counterpart.
  const std::uint64_t u = negative ? 0ULL - std::uint64_t(cents) : std::uint64_t(cents);
  std::string whole = std::to_string(u / 100), out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234 gets one before the 2.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  const unsigned frac = unsigned(u % 100);
  out += '.';
  out += char('0' + frac / 10);
  out += char('0' + frac % 10);
  return negative ? "-" + out : out;
}

int bar_length(std::int64_t amount, std::int64_t largest, int width) {
  if (amount <= 0 || largest <= 0 || width <= 0) return 0;
  if (amount >= largest) return width;
  // Adding half the divisor rounds to nearest: 125 of 1000 over 28 cells is 3.5, computed as (7000
  // + 1000) / 2000 = 4. An amount of 1 gives 0 here, which the clamp raises to 1.
  const std::int64_t n = (amount * width * 2 + largest) / (largest * 2);  // rounded
  return int(std::clamp<std::int64_t>(n, 1, width));
}

std::vector<platform::Cell> bar_pair(const MonthTotal& m, std::int64_t largest, int width,
                                     std::uint8_t billed_colour, std::uint8_t paid_colour,
                                     std::uint8_t background) {
  const int b = bar_length(m.billed, largest, width), p = bar_length(m.paid, largest, width);
  std::vector<platform::Cell> cells(std::size_t(std::max(width, 0)));
  for (int c = 0; c < width; ++c) {
    const bool upper = c < b, lower = c < p;
    platform::Cell& cell = cells[std::size_t(c)];
    if (!upper && !lower) {
      cell = {' ', std::uint8_t(background << 4 | (background & 7))};
      continue;
    }
    // The foreground paints the upper half and the background the lower. With billed 14, paid 2
    // and background 1, a cell under both bars is 0x2E, billed alone 0x1E, paid alone 0x21.
    const std::uint8_t fg = upper ? (billed_colour & 15) : (background & 7);
    const std::uint8_t bg = lower ? (paid_colour & 7) : (background & 7);
    cell = {kUpperHalf, std::uint8_t(bg << 4 | fg)};
  }
  return cells;
}

std::string bar_pair_text(const MonthTotal& m, std::int64_t largest, int width) {
  const int b = bar_length(m.billed, largest, width), p = bar_length(m.paid, largest, width);
  std::string s;
  for (int c = 0; c < width; ++c) s += c < b && c < p ? '*' : c < b ? '#' : c < p ? '=' : ' ';
  return s;
}

}  // namespace reports
