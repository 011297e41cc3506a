// Pictures: how a bound variable is shown in a field's cells and what may be typed into it.
// Kinds: text n, number n, date mm/dd/yy, pattern (###) ###-####, and money (signed, two decimals).
// A field's held value is its display text: `format` makes it from the variable, `store` turns it
// back into the variable's type. Pictured display variables and show_value use `format` too.
// Display rules: numbers are right-aligned with leading zeros blank (the last position always shows
// its digit) and a negative number has its "-" just before its first digit; a value that does not
// fit shows as asterisks. Money shows a floating "-", its integer digits and its decimals
// ("   -12.50"). Dates show mm/dd/yy with a leading 0 of the month blank, or only the separators for a day
// number that is no date; the pattern shows its digits as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/var.h"

namespace screen {

enum class PictureKind : std::uint8_t { None, Text, Number, Date, Pattern, Money };

struct Picture {
  PictureKind kind = PictureKind::None;
  std::uint8_t width = 0;
  // Date and pattern: the template, '#' for a digit position, any other character a literal.
  const char* tmpl = nullptr;
  std::uint8_t decimals = 0;  // money: digits after the point

  static constexpr Picture text(int n) { return {PictureKind::Text, std::uint8_t(n), nullptr, 0}; }
  static constexpr Picture number(int n) { return {PictureKind::Number, std::uint8_t(n), nullptr, 0}; }
  static constexpr Picture date() { return {PictureKind::Date, 8, "##/##/##", 0}; }
  static constexpr Picture pattern(const char* t) {
    return {PictureKind::Pattern, std::uint8_t(std::string_view(t).size()), t, 0};
  }
  // The phone numbers of the user record: area code, exchange and line.
  static constexpr Picture phone() { return pattern("(###) ###-####"); }
  // Money of `digits` integer digits and `decimals` decimals, a sign place and a point: e.g.
  // money(5, 2) shows -99999.99 in 9 cells.
  static constexpr Picture money(int digits, int decimals) {
    return {PictureKind::Money, std::uint8_t(digits + decimals + 2), nullptr, std::uint8_t(decimals)};
  }
  constexpr bool present() const { return kind != PictureKind::None; }
};

// The value's display text, exactly `width` cells (text pictures: the whole variable, which may be
// longer than the field; the editor scrolls it).
std::string format(const Picture& pic, const VarRef& var);
// The display text of a plain value (show_value, display variables without a variable behind them).
std::string format_number(const Picture& pic, std::int64_t value);
// Stores a held value (display text) into the variable, converting to its type. A held value equal
// to the variable's own display leaves the variable untouched, so that passing through a field never
// changes what its display cannot show (a date of 2005 shown as 05, hidden decimals, asterisks).
// A value beyond the variable's range is stored as the nearest limit; an impossible date as 0.
// Two-digit years typed below the century pivot mean 20yy, the others 19yy (screen::full_year).
void store(const Picture& pic, std::string_view held, const VarRef& var, int century_pivot = 0);

// The cells of a picture other than text: '#' a digit position, '$' the sign place of money, any
// other character a literal shown as it stands. Text pictures: empty.
std::string cell_template(const Picture& pic);
// The picture's display of one digit per digit position (most significant first) with a sign.
// A negative number whose digits leave no place for its "-" shows as asterisks.
std::string show_digits(const Picture& pic, std::string_view digits, bool negative);
// The digits of a display text, one per digit position (a blank or any other character in a digit
// position reads as 0), and its sign (a "-" anywhere in it).
std::string read_digits(const Picture& pic, std::string_view shown, bool* negative = nullptr);
// A date picture's display text as a day number: 0 when all its digits are blank or zero (no date),
// -1 for an impossible date (month 13, day 32, 29 February of a common year).
std::int32_t shown_date(std::string_view shown, int century_pivot = 0);

}  // namespace screen
