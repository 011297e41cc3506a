// Screen definitions: the static description of one procedure's window and of what is drawn and
// worked in it. One constexpr table per procedure, never changed at run time. Items are drawn in
// table order, and the fields among them (entry, pass-through, menu, pause and bar items) are
// numbered 1, 2, 3 ... in that order. Bound variables are named by slot: the procedure hands the
// VarRefs for its slots to open_screen, since the record buffers belong to the station.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/colour.h"
#include "screen/editor.h"
#include "screen/picture.h"

namespace screen {

enum ItemKind : std::uint8_t {
  Text,         // constant text (may hold character 0: an empty cell that is not a blank)
  Display,      // display variable of `length` cells, or of the picture's width when pictured
  Repeat,       // repeat group: the items that name it are drawn once per copy
  Entry,        // entry field: edits the bound variable through the picture
  PassThrough,  // entry field without picture or variable: completes at once
  Menu,         // menu field: a highlight bar over the `menu.items` menu items that follow it
  MenuItem,     // one choice of the menu field before it; not a field
  Pause,        // shows `text` as its prompt and waits for one key
  Bar,          // selector bar of a table, over one copy of its repeat group at a time
};

constexpr bool is_field(ItemKind k) {
  return k == Entry || k == PassThrough || k == Menu || k == Pause || k == Bar;
}

// Field designators as held in 16-bit numbers: a field number, or HERE (the field last completed)
// plus or minus k. 0 also means HERE.
constexpr int kHere = -16384;
constexpr int here(int k = 0) { return kHere + k; }
// The field number a designator names when HERE is field `here_field`.
constexpr int resolve_designator(int d, int here_field) {
  if (d == 0) return here_field;
  if (d >= kHere - 1000 && d <= kHere + 1000) return here_field + (d - kHere);
  return d;
}
static_assert(resolve_designator(here(-1), 3) == 2 && resolve_designator(0, 3) == 3 &&
              resolve_designator(5, 3) == 5);
constexpr int kNoTarget = 32767;  // a field without back target

struct RepeatSpec {
  std::int8_t down = 1, across = 1;
  std::int8_t row_step = 1, col_step = 0;
  std::int8_t index = -1;  // slot of the index variable (which copy a field works on), -1 none
};

struct MenuSpec {
  std::uint8_t items = 0;
  bool wrap = false;
  bool choose_on_letter = false;
};

struct Item {
  ItemKind kind = Text;
  std::int8_t row = 1, col = 1;  // inside the window, 1-based
  std::uint8_t hue = 0;
  bool inherit = false, blink = false, bright = false, reverse = false;
  bool selected_reverse = false;  // fields and menu items: selected = reverse of the normal colour
  std::uint8_t selected_hue = 0;  // otherwise this
  std::int8_t group = 0;          // 1-based ordinal of the repeat group the item belongs to, 0 none
  std::string_view text{};        // text, menu item text, pause prompt
  std::uint8_t length = 0;        // unpictured display variable
  Picture picture{};
  std::int8_t var = -1;           // slot of the bound variable, -1 none
  std::int16_t back = kNoTarget;  // back target designator
  FieldAttrs attrs{};
  RepeatSpec repeat{};
  MenuSpec menu{};
  int hotkey = 0;
  std::uint8_t width = 0;   // bar field width
  std::string_view help{};  // help topic

  constexpr Hue flags() const { return {inherit, blink, bright, reverse}; }
  constexpr bool pass_through() const {
    return kind == PassThrough || (kind == Entry && !picture.present() && var < 0);
  }
  // Cells the item covers on one row.
  constexpr int cells() const {
    switch (kind) {
      case Text:
      case MenuItem:
      case Pause:
        return int(text.size());
      case Display:
        return picture.present() ? picture.width : length;
      case Entry:
        return picture.width;
      case Bar:
        return width;
      default:
        return 0;
    }
  }
};

struct Screen {
  std::int8_t rows = 25, cols = 80;
  std::int8_t row = 0, col = 0;  // fixed top-left cell; 0 = absent
  std::uint8_t hue = 0x07;
  bool inherit = false, blink = false, bright = false, reverse = false;
  bool keep_background = false;  // do not clear the window area on opening
  std::int8_t border = -1;       // border colour 0-15, -1 none
  std::string_view help{};
  std::span<const Item> items{};

  constexpr Hue flags() const { return {inherit, blink, bright, reverse}; }
};

// A screen's items put together from parts: a frame that several screens share, then the screen's
// own items, in that order.
template <std::size_t A, std::size_t B>
constexpr std::array<Item, A + B> join(const std::array<Item, A>& frame, const Item (&own)[B]) {
  std::array<Item, A + B> r{};
  for (std::size_t i = 0; i < A; ++i) r[i] = frame[i];
  for (std::size_t i = 0; i < B; ++i) r[A + i] = own[i];
  return r;
}

// Compile-time checks for the tables.
constexpr int field_count(std::span<const Item> items) {
  int n = 0;
  for (const Item& i : items) n += is_field(i.kind);
  return n;
}

// The item index of field n (1-based), -1 when there is none.
constexpr int field_item(std::span<const Item> items, int n) {
  for (int i = 0; i < int(items.size()); ++i)
    if (is_field(items[std::size_t(i)].kind) && --n == 0) return i;
  return -1;
}

// Every item lies inside the window (every copy of grouped items), every menu field is followed
// by exactly its menu items, and every group ordinal names a repeat item.
constexpr bool valid(const Screen& s) {
  int groups = 0;
  for (const Item& i : s.items) groups += i.kind == Repeat;
  for (std::size_t k = 0; k < s.items.size(); ++k) {
    const Item& i = s.items[k];
    if (i.kind == Repeat) continue;
    if (i.row < 1 || i.row > s.rows || i.col < 1 || i.col > s.cols) return false;
    if (i.col + i.cells() - 1 > s.cols) return false;
    if (i.group < 0 || i.group > groups) return false;
    if (i.group > 0) {  // the last copy must fit too
      int g = 0;
      for (const Item& r : s.items)
        if (r.kind == Repeat && ++g == i.group) {
          const int last_row = i.row + (r.repeat.down - 1) * r.repeat.row_step;
          const int last_col = i.col + (r.repeat.across - 1) * r.repeat.col_step;
          if (last_row > s.rows || last_col + i.cells() - 1 > s.cols) return false;
        }
    }
    if (i.kind == Menu) {
      for (std::size_t m = 1; m <= i.menu.items; ++m)
        if (k + m >= s.items.size() || s.items[k + m].kind != MenuItem) return false;
      if (k + i.menu.items + 1 < s.items.size() && s.items[k + i.menu.items + 1].kind == MenuItem)
        return false;
    }
  }
  return s.rows >= 1 && s.rows <= 25 && s.cols >= 1 && s.cols <= 80;
}

}  // namespace screen
