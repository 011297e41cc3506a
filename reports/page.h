// Printed reports as plain text for 66-line pages: every page starts with the report's heading line
// (program, title, date, page number) and its column headings, and ends with a form feed. A record
// of several lines (a block) is never split over two pages. Text is code page 437 as stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/printer.h"
#include "screen/text.h"

namespace reports {

constexpr int kPageLines = 66;    // lines on a printed page
constexpr int kBottomMargin = 6;  // blank lines kept free at the foot of each page (perforation)
constexpr int kPageWidth = 80;

struct Report {
  std::string title{};                             // e.g. "USER REPORT"
  std::vector<std::string> headings{};             // column headings, repeated on every page
  std::vector<std::vector<std::string>> blocks{};  // one per record, kept together on a page
  std::vector<std::string> ending{};               // count and totals after the last record
  int records = 0;                                 // records the report holds
};

// The heading line of a page: "ORLEVAN  <title>", then the date (mm/dd/yyyy) and "Page n" at the
// right margin.
std::string page_heading(std::string_view title, const platform::PrintDate& date, int page);

// The whole report as text: lines end with "\n", each page with "\f". An empty report prints its
// headings and "no records".
std::string paginate(const Report& r, const platform::PrintDate& date, int page_lines = kPageLines);

// Helpers for the report builders.
using screen::pad;                                                       // cut or blank-padded on the right
using screen::pad_left;                                                  // cut or blank-padded on the left
using screen::trim_right;                                                // trailing blanks removed
std::string grouped(long long n);                                        // 1234567 -> "1,234,567"
std::string plural(int n, std::string_view one, std::string_view many);  // "1 user", "3 users"

}  // namespace reports
