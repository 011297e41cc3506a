// Comma-separated values as RFC 4180 has them: fields separated by commas, a field quoted with
// double quotes when it holds a comma, a quote or a line end (a quote inside doubled), records
// ended by CRLF. The reader also takes LF line ends, skips empty lines and a UTF-8 byte-order mark.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools::csv {

// Appends one field, quoted when it must be (or when it starts with a blank, which spreadsheets
// would otherwise drop).
void append_field(std::string& out, std::string_view value);
inline constexpr std::string_view kLineEnd = "\r\n";

// The longest field the reader keeps; a longer one makes its record malformed.
inline constexpr std::size_t kMaxField = 4096;

struct Record {
  long line = 0;  // the line the record starts on, 1-based
  std::vector<std::string> fields;
  std::string error;  // what makes the record malformed, empty when it is sound
};

// Reads records one by one from the whole text.
class Reader {
 public:
  explicit Reader(std::string_view text);
  // false at the end of the text.
  bool next(Record& r);

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  long line_ = 1;
};

}  // namespace tools::csv
