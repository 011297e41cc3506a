// The browse-table pattern: one page of a record file in the order of one key, shown as the rows
// of a repeat group under a selection bar, paged and scrolled through the whole file, with adds,
// changes and deletes through the table's update form. A table keeps only its page in memory
// (ROW_LIST: at most PAGE_SIZE rows of the shown columns, the key fields and the record number),
// reads the file only through the store's operations, and rebuilds its page from a key position
// after every change. USRLST, USREDIT and PROGRAMS are each a BrowseTableDef: their screen, their
// columns and their parameters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/program.h"
#include "data/records.h"
#include "screen/box.h"
#include "screen/definition.h"
#include "screen/var.h"

namespace app {

// Fields of every table screen: 1 and 2 pass-through hooks (Esc completing the first leaves the
// table; passing the second enters the bar), 3 the bar.
constexpr int kLeaveField = 1;
constexpr int kHookField = 2;
constexpr int kBarField = 3;

// Slots of every table screen: the repeat group's index variable NDX, and the bar field's bound
// variable, which tells the bar how many rows the page holds.
constexpr int kNdxSlot = 0;
constexpr int kPageRowsSlot = 1;

// One column of a row: a field of the record buffer copied into the row, shown (when `item` >= 0)
// by the display variable at that index of the screen's items. Key fields are copied back into the
// record buffer to find the row's place in the key again.
struct Column {
  std::uint16_t offset = 0;  // in the record buffer
  std::uint8_t size = 0;     // bytes
  screen::VarType type = screen::VarType::String;
  std::uint8_t digits = 0;  // Decimal: i + d
  bool key = false;
  std::int16_t item = -1;
  std::uint8_t decimals = 0;  // Decimal: d (money columns show their cents as such)

  static constexpr Column of(const data::Field& f, int item, bool key = false) {
    return {std::uint16_t(f.offset),
            std::uint8_t(f.width),
            f.type == data::FieldType::String    ? screen::VarType::String
            : f.type == data::FieldType::Decimal ? screen::VarType::Decimal
                                                 : screen::VarType::Long,
            std::uint8_t(f.digits),
            key,
            std::int16_t(item),
            std::uint8_t(f.decimals)};
  }
};

// The index in a screen's items of the item of that kind at (row, col), -1 when there is none; lets
// the tables name their display variables by place, checked at compile time.
constexpr int item_at(std::span<const screen::Item> items, screen::ItemKind kind, int row, int col) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == kind && items[i].row == row && items[i].col == col) return int(i);
  return -1;
}

// ---- the items of a table screen ----
// Every table screen ends with its two hooks on one cell, its page as repeat group 2 (after the
// frame's group of side rows) with NDX as the index, the bar over the page's rows, and the shown
// columns, display variables on those rows.
constexpr screen::Item table_hook(int row, int col) {
  return {.kind = screen::PassThrough, .row = std::int8_t(row), .col = std::int8_t(col), .inherit = true};
}
constexpr screen::Item table_page(int rows) {
  return {.kind = screen::Repeat,
          .repeat = {.down = std::int8_t(rows), .across = 1, .row_step = 1, .index = kNdxSlot}};
}
constexpr screen::Item table_bar(int row, int col, int width) {
  return {.kind = screen::Bar,
          .row = std::int8_t(row),
          .col = std::int8_t(col),
          .inherit = true,
          .selected_reverse = true,
          .group = 2,
          .var = kPageRowsSlot,
          .back = screen::here(-1),
          .width = std::uint8_t(width)};
}
constexpr screen::Item table_column(int row, int col, screen::Picture pic) {
  return {.kind = screen::Display,
          .row = std::int8_t(row),
          .col = std::int8_t(col),
          .inherit = true,
          .group = 2,
          .picture = pic};
}

// The frame of the tables with a locator, 21 rows by W: the title on row 2 and the locator on row 4
// between double dividers, a single line under it, the column headings and the rows down to the
// divider on row 19, and the hint line on row 20.
template <std::size_t W>
constexpr std::array<screen::Item, 10> locator_table_frame(std::uint8_t hue) {
  using namespace screen;
  return {{
      {.kind = Text, .row = 1, .col = 1, .hue = hue, .text = kBoxTop<W>},
      {.kind = Text, .row = 2, .col = 1, .hue = hue, .text = kBoxSide<W>},
      {.kind = Text, .row = 4, .col = 1, .hue = hue, .text = kBoxSide<W>},
      {.kind = Text, .row = 3, .col = 1, .hue = hue, .text = kBoxDivider<W>},
      {.kind = Text, .row = 19, .col = 1, .hue = hue, .text = kBoxDivider<W>},
      {.kind = Text, .row = 5, .col = 1, .hue = hue, .text = kBoxSingleDivider<W>},
      {.kind = Repeat, .repeat = {.down = 13, .across = 1, .row_step = 1}},
      {.kind = Text, .row = 6, .col = 1, .hue = hue, .group = 1, .text = kBoxSide<W>},
      {.kind = Text, .row = 20, .col = 1, .hue = hue, .text = kBoxSide<W>},
      {.kind = Text, .row = 21, .col = 1, .hue = hue, .text = kBoxBottom<W>},
  }};
}

// The shape every table screen has: fields 1 and 2 the hooks, field 3 the bar.
constexpr bool table_screen_shape(const screen::Screen& s) {
  using namespace screen;
  return valid(s) && field_count(s.items) == 3 &&
         s.items[std::size_t(field_item(s.items, kBarField))].kind == Bar &&
         s.items[std::size_t(field_item(s.items, kLeaveField))].pass_through() &&
         s.items[std::size_t(field_item(s.items, kHookField))].pass_through();
}

enum class TableFile : std::uint8_t { Users, Programs, Phone };

// A key of one table beyond those of the pattern (F10's printout, the ledger's summary). It is
// alerted on every turn; when the bar reads it over a page of rows, the highlighted record is put in
// the record buffer, `call` runs, and the page is read again from its first row. The alert table
// leaves room for 14 of them beside Ctrl-Esc and Ctrl-Enter.
struct TableKey {
  int code = 0;
  Procedure call = nullptr;
};

struct BrowseTableDef {
  const screen::Screen* screen = nullptr;  // kLeaveField, kHookField pass-through; kBarField the bar
  TableFile file = TableFile::Users;       // the table's file, in the order of its first key
  int page_size = 0;                       // PAGE_SIZE, the repeat group's rows
  std::span<const Column> columns{};
  Procedure form = nullptr;          // the update form (ACTION Add, Change, Delete)
  std::span<const TableKey> keys{};  // the table's own keys
  Procedure on_open = nullptr;       // called right after the screen opens (CLRIT)
  // Locator tables: the display variable LOCATOR and the record field it searches (its width is the
  // locator's length).
  std::int16_t locator_item = -1;
  const data::Field* locator = nullptr;
};

// Runs the table until the user leaves it (Esc in the bar through fields 2 and 1, Ctrl-Esc, or
// backing out of the add forced on an empty file). ACTION is as on entry when it returns.
void run_browse_table(Program& p, const BrowseTableDef& def);

// The three tables, for tests that run them with another form or with other calls behind their keys.
extern const BrowseTableDef kUsrLstTable;
extern const BrowseTableDef kUsrEditTable;
extern const BrowseTableDef kProgramsTable;

}  // namespace app
