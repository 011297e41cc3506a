// The cost analysis over the phone ledger: month-by-month totals of what was billed and what was
// paid, and the bar pair drawn beside each month. Amounts are in cents (the ledger's DECIMAL(5,2)
// fields as integers), dates are day numbers (0: none).
//
// A bill counts in the month of its bill date; a payment in the month of its payment date, or in
// the bill's month when it has no payment date. An entry without either date goes to the "no date"
// line, so nothing entered drops out of the totals.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/video.h"

namespace reports {

struct LedgerEntry {
  std::int32_t bill_date = 0;
  std::int64_t billed = 0;  // cents
  std::int32_t paid_date = 0;
  std::int64_t paid = 0;  // cents
};

struct MonthTotal {
  int year = 0, month = 0;  // 0/0: the "no date" line
  std::int64_t billed = 0, paid = 0;
  std::int64_t balance() const { return billed - paid; }
  bool undated() const { return month == 0; }
  friend bool operator==(const MonthTotal&, const MonthTotal&) = default;
};

struct Summary {
  std::vector<MonthTotal> months;  // calendar order; the "no date" line, when any, first
  std::int64_t billed = 0, paid = 0;
  int unpaid = 0;  // bills (amount above 0) with less paid against them than billed
  std::int64_t balance() const { return billed - paid; }
  std::int64_t largest() const;  // the largest billed or paid amount of one month, 0 when none
};

Summary monthly_summary(std::span<const LedgerEntry> entries);

// "Jan 1994"; "no date" for the undated line.
std::string month_label(const MonthTotal& m);

// An amount in cents as the reports print it: "1,234.50", "-0.75".
std::string money_text(std::int64_t cents);

// Cells of the bar length for `amount` against `largest` over `width` cells: rounded, at least one
// cell for any amount above 0, none for 0 or less.
int bar_length(std::int64_t amount, std::int64_t largest, int width);

// The bar pair of one month in `width` cells: each cell is an upper half block (0xDF) whose upper
// half shows the billed bar in `billed_colour` (0-15) and whose lower half shows the paid bar in
// `paid_colour` (0-7), over `background` (0-7) where a bar does not reach; a blank where neither does.
std::vector<platform::Cell> bar_pair(const MonthTotal& m, std::int64_t largest, int width,
                                     std::uint8_t billed_colour, std::uint8_t paid_colour,
                                     std::uint8_t background);

// The same bar pair for a printer: '#' billed, '=' paid, '*' both, blank neither.
std::string bar_pair_text(const MonthTotal& m, std::int64_t largest, int width);

}  // namespace reports
