// Small text helpers of the procedures: blank trimming and centring in a fixed width.
#pragma once

#include <string>
#include <string_view>

namespace app {

inline std::string_view trim_blanks(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The text without its leading and trailing blanks, centred in `width` columns and padded to the
// full width; an odd number of spare columns puts the extra blank before the text. Cut to the width.
inline std::string centred(std::string_view text, int width) {
  const std::string_view t = trim_blanks(text);
  const int spare = width - int(t.size());
  std::string s(std::size_t(spare > 0 ? (spare + 1) / 2 : 0), ' ');
  s += t;
  s.resize(std::size_t(width), ' ');
  return s;
}

}  // namespace app
