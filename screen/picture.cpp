// Pictures: the display of values and the conversion of display texts back into variables.
#include "screen/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "screen/dates.h"
#include "screen/text.h"

namespace screen {

namespace {

std::int64_t pow10(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// A value in units of 10^-from expressed in units of 10^-to (dropping digits when to < from).
std::int64_t rescale(std::int64_t v, int from, int to) {
  return to >= from ? v * pow10(to - from) : v / pow10(from - to);
}

// Decimals of the value a picture shows: money has its own, the other pictures show integers.
int shown_decimals(const Picture& pic) { return pic.kind == PictureKind::Money ? pic.decimals : 0; }

int var_decimals(const VarRef& var) { return var.type == VarType::Decimal ? var.decimals : 0; }

std::int64_t clamp_to(const VarRef& var, std::int64_t v) {
  std::int64_t lo = 0, hi = 0;
  switch (var.type) {
    case VarType::Decimal:
      hi = platform::decimal_max(var.digits), lo = -hi;
      break;
    case VarType::Long:
      lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
      break;
    case VarType::Short:
      lo = std::numeric_limits<std::int16_t>::min(), hi = std::numeric_limits<std::int16_t>::max();
      break;
    case VarType::Byte:
      lo = 0, hi = 255;
      break;
    case VarType::String:
      break;
  }
  return std::clamp(v, lo, hi);
}

// The plain text of a number with `decimals` decimals: "12345.67", "-0.50", "42".
std::string number_text(std::int64_t v, int decimals) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (decimals > 0) {
    if (int(s.size()) <= decimals) s.insert(0, std::size_t(decimals + 1) - s.size(), '0');
    s.insert(s.size() - std::size_t(decimals), 1, '.');
  }
  return v < 0 ? "-" + s : s;
}

// A number typed as text (digits, ".", "-", "e", "E") in units of 10^-decimals; 0 when unreadable.
std::int64_t parse_number_text(std::string_view text, int decimals) {
  const std::string s(text);
  const double x = std::strtod(s.c_str(), nullptr) * double(pow10(decimals));
  constexpr double kLimit = 9.2e18;
  return x >= kLimit ? std::int64_t(kLimit) : x <= -kLimit ? -std::int64_t(kLimit) : std::llround(x);
}

int digit_positions(const Picture& pic) {
  const std::string t = cell_template(pic);
  return int(std::count(t.begin(), t.end(), '#'));
}

std::string digits_of(std::int64_t magnitude, int positions) {
  std::string s = std::to_string(magnitude);
  if (int(s.size()) > positions) return {};
  return std::string(std::size_t(positions) - s.size(), '0') + s;
}

}  // namespace

std::string cell_template(const Picture& pic) {
  switch (pic.kind) {
    case PictureKind::Number:
      return std::string(pic.width, '#');
    case PictureKind::Money: {
      // The sign place, the whole digits, the point, the decimals.
      std::string t(pic.width, '#');
      t[0] = '$';
      t[std::size_t(pic.width - pic.decimals - 1)] = '.';
      return t;
    }
    case PictureKind::Date:
    case PictureKind::Pattern:
      return pic.tmpl ? std::string(pic.tmpl) : std::string();
    case PictureKind::Text:
    case PictureKind::None:
      break;
  }
  return {};
}

std::string show_digits(const Picture& pic, std::string_view digits, bool negative) {
  const std::string t = cell_template(pic);
  std::string out = t;
  const bool zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
  std::size_t k = 0;
  for (char& c : out)
    if (c == '#') c = k < digits.size() ? digits[k++] : '0';
  switch (pic.kind) {
    case PictureKind::Number:
    case PictureKind::Money: {
      // Leading zeros of the whole part are blank; its last digit always shows.
      const std::size_t first = pic.kind == PictureKind::Money ? 1 : 0;
      const std::size_t units = pic.kind == PictureKind::Money ? t.find('.') - 1 : t.size() - 1;
      std::size_t lead = first;
      while (lead < units && out[lead] == '0') out[lead++] = ' ';
      if (pic.kind == PictureKind::Money) out[0] = ' ';
      if (negative && !zero) {
        if (lead == 0) return std::string(pic.width, '*');
        out[lead - 1] = '-';
      }
      break;
    }
    case PictureKind::Date:
      // No date: the separators alone. A date shows its digits as they are but for a leading 0 of
      // the month, which shows as a blank: 1 January 1801 and 1 January 1901 both read " 1/01/01".
      if (zero) {
        for (std::size_t i = 0; i < t.size(); ++i)
          if (t[i] == '#') out[i] = ' ';
      } else if (out[0] == '0') {
        out[0] = ' ';
      }
      break;
    case PictureKind::Pattern:
    case PictureKind::Text:
    case PictureKind::None:
      break;
  }
  return out;
}

std::string read_digits(const Picture& pic, std::string_view shown, bool* negative) {
  const std::string t = cell_template(pic);
  std::string digits;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == '#') digits += i < shown.size() && shown[i] >= '0' && shown[i] <= '9' ? shown[i] : '0';
  if (negative) {
    const bool signed_kind = pic.kind == PictureKind::Number || pic.kind == PictureKind::Money;
    *negative = signed_kind && shown.find('-') != std::string_view::npos;
  }
  return digits;
}

std::int32_t shown_date(std::string_view shown, int century_pivot) {
  const std::string d = read_digits(Picture::date(), shown);
  if (d == "000000") return 0;
  auto two = [&](int at) { return (d[std::size_t(at)] - '0') * 10 + (d[std::size_t(at) + 1] - '0'); };
  const int month = two(0), day = two(2), year = full_year(two(4), century_pivot);
  return valid_date(year, month, day) ? day_number(year, month, day) : -1;
}

std::string format_number(const Picture& pic, std::int64_t value) {
  const std::int64_t mag = value < 0 ? -value : value;
  switch (pic.kind) {
    case PictureKind::None:
      return std::to_string(value);
    case PictureKind::Text:
      return pad_up_to(std::to_string(value), pic.width);
    case PictureKind::Date: {
      std::string d = "000000";
      if (is_date_day(std::int32_t(value))) {
        const CivilDate c = civil_date(std::int32_t(value));
        const int parts[3] = {c.month, c.day, c.year % 100};
        for (int i = 0; i < 3; ++i) {
          d[std::size_t(2 * i)] = char('0' + parts[i] / 10);
          d[std::size_t(2 * i + 1)] = char('0' + parts[i] % 10);
        }
      }
      return show_digits(pic, d, false);
    }
    case PictureKind::Pattern:
    case PictureKind::Number:
    case PictureKind::Money: {
      const std::string d = digits_of(mag, digit_positions(pic));
      // A pattern has no place for a sign: a negative value cannot be shown either.
      if (d.empty() || (value < 0 && pic.kind == PictureKind::Pattern)) return std::string(pic.width, '*');
      return show_digits(pic, d, value < 0);
    }
  }
  return {};
}

std::string format(const Picture& pic, const VarRef& var) {
  if (!var.bound()) return std::string(pic.width, ' ');
  if (var.type == VarType::String) return pad_up_to(var.text(), pic.width);
  const std::int64_t v = var.number();
  if (pic.kind == PictureKind::Text) return pad_up_to(number_text(v, var_decimals(var)), pic.width);
  return format_number(pic, rescale(v, var_decimals(var), shown_decimals(pic)));
}

void store(const Picture& pic, std::string_view held, const VarRef& var, int century_pivot) {
  if (!var.bound() || format(pic, var) == held) return;
  if (var.type == VarType::String) return var.set_text(held);
  std::int64_t v = 0;
  switch (pic.kind) {
    case PictureKind::None:
    case PictureKind::Text:
      v = parse_number_text(held, var_decimals(var));
      break;
    case PictureKind::Date:
      v = std::max<std::int32_t>(shown_date(held, century_pivot), 0);
      break;
    case PictureKind::Number:
    case PictureKind::Pattern:
    case PictureKind::Money: {
      // Asterisks: a value the picture could not show, kept as it is.
      if (held.find('*') != std::string_view::npos) return;
      bool negative = false;
      const std::string d = read_digits(pic, held, &negative);
      for (char c : d) v = v * 10 + (c - '0');
      v = rescale(v, shown_decimals(pic), var_decimals(var));
      if (negative) v = -v;
      break;
    }
  }
  var.set_number(clamp_to(var, v));
}

}  // namespace screen
