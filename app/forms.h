// The update forms and what their screens share. A table sets ACTION (1 add, 2 change, 3 delete),
// puts the record in the file's record buffer (for 2 and 3 the file's current record) and calls
// the form; ACTION is 0 afterwards when the work was done (app/update_form.h).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "app/program.h"
#include "screen/box.h"
#include "screen/definition.h"

namespace app {

void USER_UPD(Program& p);     // one user, all fields (users table)
void USERLST_UPD(Program& p);  // one user, no fields: stores the record as the user list prepared it
void PRG_UPD(Program& p);      // one entry of the program catalogue, a program name only once

// An entry field in the colour beneath it, selected in reverse, with the forms' attributes for its
// picture (text upper case, left-justified, overwrite; numbers and patterns insert with Num Lock;
// dates overwrite with Num Lock).
constexpr screen::Item form_field(int row, int col, screen::Picture pic, int slot) {
  return {.kind = screen::Entry,
          .row = std::int8_t(row),
          .col = std::int8_t(col),
          .inherit = true,
          .selected_reverse = true,
          .picture = pic,
          .var = std::int8_t(slot),
          .attrs = screen::form_field_attrs(pic)};
}
constexpr screen::Item form_text(int row, int col, std::string_view text, std::uint8_t hue) {
  return {.kind = screen::Text, .row = std::int8_t(row), .col = std::int8_t(col), .hue = hue, .text = text};
}
// A text in the colour already on screen at its cell.
constexpr screen::Item form_text(int row, int col, std::string_view text) {
  return {
      .kind = screen::Text, .row = std::int8_t(row), .col = std::int8_t(col), .inherit = true, .text = text};
}
constexpr screen::Item form_pass_through(int row, int col) {
  return {.kind = screen::PassThrough, .row = std::int8_t(row), .col = std::int8_t(col), .inherit = true};
}

// The frame of the forms of a user and of a program, W columns by `rows`: the title on row 2 over a
// divider, the message line on row 4 (item kFormMessageItem, 30 cells), the fields below it down to
// a divider two rows above the bottom, and the hint line under that divider.
constexpr int kFormMessageItem = 8;
template <std::size_t W>
constexpr std::array<screen::Item, kFormMessageItem + 1> form_frame(int rows, std::uint8_t hue) {
  using namespace screen;
  return {{
      form_text(1, 1, kBoxTop<W>, hue),
      form_text(2, 1, kBoxSide<W>, hue),
      form_text(3, 1, kBoxDivider<W>, hue),
      {.kind = Repeat, .repeat = {.down = std::int8_t(rows - 6), .across = 1, .row_step = 1}},
      {.kind = Text, .row = 4, .col = 1, .hue = hue, .group = 1, .text = kBoxSide<W>},
      form_text(rows - 2, 1, kBoxDivider<W>, hue),
      form_text(rows - 1, 1, kBoxSide<W>, hue),
      form_text(rows, 1, kBoxBottom<W>, hue),
      {.kind = Display, .row = 4, .col = 15, .hue = 0x1E, .length = 30},
  }};
}
static_assert(form_frame<40>(21, 0)[kFormMessageItem].kind == screen::Display &&
              form_frame<40>(21, 0)[kFormMessageItem].length == 30);

}  // namespace app
