#include "reports/page.h"

#include <algorithm>
#include <cstdio>

namespace reports {

namespace {

constexpr int kHeadLines = 2;  // the heading line and a blank line under it

std::string date_text(const platform::PrintDate& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.month % 100, d.day % 100, d.year % 10000);
  return buf;
}

}  // namespace

std::string grouped(long long n) {
  const bool negative = n < 0;
  unsigned long long u =
      negative ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  std::string digits = std::to_string(u), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string plural(int n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string page_heading(std::string_view title, const platform::PrintDate& date, int page) {
  const std::string left = "ORLEVAN  " + std::string(title);
  const std::string right = date_text(date) + "   Page " + std::to_string(page);
  if (left.size() + 1 + right.size() >= std::size_t(kPageWidth)) return left + "  " + right;
  return left + std::string(std::size_t(kPageWidth) - left.size() - right.size(), ' ') + right;
}

std::string paginate(const Report& r, const platform::PrintDate& date, int page_lines) {
  // Lines a page can hold below its heading and column headings. A page too small for even one
  // line of body still gets one, so paging always moves on.
  const int head = kHeadLines + int(r.headings.size());
  const int body = std::max(1, page_lines - kBottomMargin - head);

  std::string out;
  int page = 0, used = body;  // `used` == body forces the first page
  auto line = [&](std::string_view s) {
    out += trim_right(s);
    out += '\n';
    ++used;
  };
  auto new_page = [&] {
    if (page > 0) out += '\f';
    ++page;
    used = 0;
    out += page_heading(r.title, date, page);
    out += "\n\n";
    for (const std::string& h : r.headings) out += trim_right(h) + '\n';
  };
  // A block that fits on a page is moved whole to a new page; a longer one is broken where the page
  // ends.
  auto put_block = [&](const std::vector<std::string>& block) {
    const int n = int(block.size());
    if (used + n > body && (n <= body || used == body)) new_page();
    for (const std::string& s : block) {
      if (used >= body) new_page();
      line(s);
    }
  };

  if (r.blocks.empty()) {
    new_page();
    line("");
    line("no records");
  }
  for (const auto& block : r.blocks) put_block(block);
  if (!r.ending.empty()) put_block(r.ending);
  out += '\f';
  return out;
}

}  // namespace reports
