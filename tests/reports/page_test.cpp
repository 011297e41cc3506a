/*
 * Builds small reports, paginates them and checks the resulting text: heading, column headings,
 * page length and whole blocks. A form feed ends a page, the last one included, so counting form
 * feeds counts pages. Two cases compare the full text with golden files, and the others take pages
 * apart with lines_of_page. The fixed print date keeps the output the same on any day.
 */
#include "reports/page.h"

#include <gtest/gtest.h>

#include "tests/support/golden.h"

namespace reports {
namespace {

constexpr platform::PrintDate kDate{1994, 3, 7};

int count(const std::string& s, char c) { return int(std::count(s.begin(), s.end(), c)); }

// Pages count from 1: page 3 starts just after the second form feed. The last line of a page must
// end in a newline too, because without one nl + 1 wraps to 0 and the loop starts over.
std::vector<std::string> lines_of_page(const std::string& text, int page) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (int p = 1; p < page; ++p) start = text.find('\f', start) + 1;
  const std::size_t end = text.find('\f', start);
  std::string body = text.substr(start, end - start);
  std::size_t a = 0;
  while (a < body.size()) {
    const std::size_t nl = body.find('\n', a);
    out.push_back(body.substr(a, nl - a));
    a = nl + 1;
  }
  return out;
}

// Makes n records that must not be split, and an ending that opens with an empty line.
Report three_line_records(int n) {
  Report r{.title = "TEST REPORT", .headings = {"Name       Value", "---------- -----"}};
  for (int i = 1; i <= n; ++i)
    r.blocks.push_back({"record " + std::to_string(i), "  second line", "  third line   "});
  r.ending = {"", plural(n, "record", "records")};
  r.records = n;
  return r;
}

TEST(PageTest, HeadingCarriesTitleDateAndPageAtTheRightMargin) {
  const std::string h = page_heading("USER REPORT", kDate, 12);
  EXPECT_EQ(80u, h.size());
  EXPECT_EQ("ORLEVAN  USER REPORT", h.substr(0, 20));
  // The date, three blanks and "Page 12" are 20 characters, which fill columns 61 to 80.
  EXPECT_EQ("03/07/1994   Page 12", h.substr(60));
}

TEST(PageTest, SmallReportMatchesGolden) {
  // 16-line pages: 2 heading lines + 2 column headings + 6 margin leave 6 body lines, i.e. two
  // three-line records a page; the count lines go to a page of their own.
  golden::expect_printout("reports", "three_pages", paginate(three_line_records(4), kDate, 16));
}

TEST(PageTest, EmptyReportPrintsHeadingAndNoRecords) {
  Report r{.title = "USER REPORT", .headings = {"Last Name"}};
  golden::expect_printout("reports", "empty", paginate(r, kDate));
}

TEST(PageTest, FullSizePagesStayWithinSixtySixLinesAndKeepBlocksWhole) {
  const std::string text = paginate(three_line_records(40), kDate);
  const int pages = count(text, '\f');
  ASSERT_GE(pages, 3);
  for (int p = 1; p <= pages; ++p) {
    const auto lines = lines_of_page(text, p);
    EXPECT_LE(int(lines.size()), kPageLines - kBottomMargin) << "page " << p;
    EXPECT_NE(std::string::npos, lines[0].find("Page " + std::to_string(p)));
    EXPECT_EQ("Name       Value", lines[2]) << "headings repeat on page " << p;
    // A block starts right after the headings: no page opens in the middle of a record.
    EXPECT_TRUE(lines[4].rfind("record ", 0) == 0 || lines[4].empty()) << lines[4];
  }
  int records = 0;
  // The newline in front limits matches to first lines of records, so the "40 records" of the
  // ending is not counted.
  for (std::size_t at = text.find("\nrecord "); at != std::string::npos; at = text.find("\nrecord ", at + 1))
    ++records;
  EXPECT_EQ(40, records);
  EXPECT_EQ('\f', text.back());
}

TEST(PageTest, BlockLongerThanAPageIsBrokenNotLost) {
  Report r{.title = "T"};
  std::vector<std::string> big;
  for (int i = 0; i < 30; ++i) big.push_back("line " + std::to_string(i));
  r.blocks.push_back(big);
  const std::string text = paginate(r, kDate, 20);  // 12 body lines a page
  // 30 lines at 12 a page fill pages of 12, 12 and 6.
  EXPECT_EQ(3, count(text, '\f'));
  for (int i = 0; i < 30; ++i) EXPECT_NE(std::string::npos, text.find("line " + std::to_string(i) + "\n"));
}

TEST(PageTest, TextHelpers) {
  EXPECT_EQ("ab   ", pad("ab", 5));
  EXPECT_EQ("abc", pad("abcdef", 3));
  EXPECT_EQ("   42", pad_left("42", 5));
  EXPECT_EQ("1,234,567", grouped(1234567));
  EXPECT_EQ("999", grouped(999));
  EXPECT_EQ("0", grouped(0));
  EXPECT_EQ("-1,000", grouped(-1000));
  EXPECT_EQ("1 user", plural(1, "user", "users"));
  EXPECT_EQ("0 users", plural(0, "user", "users"));
}

}  // namespace
}  // namespace reports
