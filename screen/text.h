// Text in fixed widths, as the screens, the procedures and the printouts lay it out: blanks pad,
// blanks are trimmed, and a text is centred in a run of columns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace screen {

// True when the text holds nothing but blanks (or nothing).
inline bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The text without its leading and trailing blanks.
inline std::string_view trim_blanks(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The text without its trailing blanks.
inline std::string trim_right(std::string_view s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// Exactly `width` characters: cut, or blank-padded on the right.
inline std::string pad(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// Exactly `width` characters: the last ones, or blank-padded on the left.
inline std::string pad_left(std::string_view s, std::size_t width) {
  if (s.size() >= width) return std::string(s.substr(s.size() - width));
  return std::string(width - s.size(), ' ') + std::string(s);
}

// At least `width` characters: blank-padded on the right, never cut.
inline std::string pad_up_to(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// Where an odd spare column goes when a text is centred.
enum class OddBlank { Before, After };

// The blanks before a text of `length` centred in `width` columns; 0 when it does not fit.
constexpr int centre_offset(int length, int width, OddBlank odd = OddBlank::Before) {
  const int spare = width - length;
  if (spare <= 0) return 0;
  return odd == OddBlank::Before ? (spare + 1) / 2 : spare / 2;
}

// The text centred in `width` columns, padded to the full width, cut when it is longer.
inline std::string centred(std::string_view text, int width, OddBlank odd = OddBlank::Before) {
  std::string s(std::size_t(centre_offset(int(text.size()), width, odd)), ' ');
  s += text;
  s.resize(std::size_t(std::max(width, 0)), ' ');
  return s;
}

static_assert(centre_offset(4, 9) == 3 && centre_offset(4, 9, OddBlank::After) == 2 &&
              centre_offset(9, 4) == 0);

}  // namespace screen
