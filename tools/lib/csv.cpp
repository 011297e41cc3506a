// The CSV reader and writer.
#include "tools/lib/csv.h"

namespace tools::csv {

void append_field(std::string& out, std::string_view v) {
  // An empty value is written as nothing at all, without quotes. A value such as a"b comes out as
  // "a""b", which next() turns back into a"b.
  const bool quote = v.find_first_of(",\"\r\n") != std::string_view::npos || (!v.empty() && v[0] == ' ');
  if (!quote) {
    out += v;
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

Reader::Reader(std::string_view text) : s_(text) {
  if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool Reader::next(Record& r) {
  // Empty lines between records are skipped.
  while (pos_ < s_.size() &&
         (s_[pos_] == '\n' || (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n'))) {
    pos_ += s_[pos_] == '\r' ? 2 : 1;
    ++line_;
  }
  if (pos_ >= s_.size()) return false;
  // Taken before the fields are read, because a line end inside a quoted field also advances
  // line_.
  r.line = line_;
  r.fields.assign(1, std::string());
  r.error.clear();
  // The first fault is the one kept. Reading goes on to the record's end, so that the next call
  // starts on a fresh record.
  auto fail = [&](std::string what) {
    if (r.error.empty()) r.error = std::move(what);
  };
  auto keep = [&](char c) {
    std::string& f = r.fields.back();
    if (f.size() < kMaxField)
      f += c;
    else
      fail("a field longer than " + std::to_string(kMaxField) + " bytes");
  };
  bool quoted = false, after_quote = false;
  while (pos_ < s_.size()) {
    const char c = s_[pos_++];
    if (quoted) {
      if (c == '"') {
        if (pos_ < s_.size() && s_[pos_] == '"') {
          keep('"');
          ++pos_;
        } else {
          quoted = false;
          // Until the next comma, text such as the x in "ab"x makes the record malformed.
          after_quote = true;
        }
        continue;
      }
      if (c == '\n') ++line_;
      keep(c);
      continue;
    }
    if (c == ',') {
      r.fields.emplace_back();
      after_quote = false;
      continue;
    }
    if (c == '\n' || (c == '\r' && pos_ < s_.size() && s_[pos_] == '\n')) {
      if (c == '\r') ++pos_;
      ++line_;
      return true;
    }
    if (c == '"') {
      if (r.fields.back().empty() && !after_quote) {
        quoted = true;
      } else {
        fail("a quote inside an unquoted field");
      }
      continue;
    }
    if (after_quote) fail("text after a closing quote");
    keep(c);
  }
  // The last record may lack a line end. When the text stops inside quotes, the record is still
  // returned, with its error set.
  if (quoted) fail("a quoted field is not closed");
  return true;
}

}  // namespace tools::csv
