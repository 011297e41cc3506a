// PROGRAMS: the program catalogue, eleven programs to a page by name, with a locator on the program
// name. Ins, Enter and Del open PRG_UPD; F10 prints the catalogue; Esc goes back to the main menu.
#include "app/browse_table.h"
#include "app/forms.h"
#include "app/print_lists.h"
#include "app/procedures.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

// A column's heading, rule and data cells are separate items, so moving a column means changing
// all of them, and also the coordinates that kColumns looks up. The drive letter stands at column
// 38, the middle of its three-cell heading at 37 to 39. Data starts at row 8, and eleven lines
// fill rows 8 to 18, above the key help on row 20.
constexpr Item kOwnItems[] = {
    {.kind = Text, .row = 2, .col = 22, .hue = 0x4F, .text = "  BBS  PROGRAMS  TABLE  "},
    {.kind = Text, .row = 4, .col = 3, .hue = 0x1F, .text = " Prog Name:"},
    {.kind = Display, .row = 4, .col = 15, .inherit = true, .picture = Picture::text(11)},
    {.kind = Text, .row = 6, .col = 3, .hue = 0x20, .text = " Prog Name"},
    {.kind = Text, .row = 6, .col = 16, .hue = 0x20, .text = "  Size"},
    {.kind = Text, .row = 6, .col = 27, .hue = 0x20, .text = " Media"},
    {.kind = Text, .row = 6, .col = 37, .hue = 0x20, .text = "Drv"},
    {.kind = Text, .row = 6, .col = 42, .hue = 0x20, .text = "   Directory"},
    {.kind = Text, .row = 7, .col = 3, .hue = 0x20, .text = "-----------"},
    {.kind = Text, .row = 7, .col = 16, .hue = 0x20, .text = "---------"},
    {.kind = Text, .row = 7, .col = 27, .hue = 0x20, .text = "--------"},
    {.kind = Text, .row = 7, .col = 37, .hue = 0x20, .text = "---"},
    {.kind = Text, .row = 7, .col = 42, .hue = 0x20, .text = "--------------------"},
    {.kind = Text,
     .row = 20,
     .col = 6,
     .hue = 0x2F,
     .text = "ESC=Backup  INS=Add  DEL=Delete  ENTER=Change "},
    {.kind = Text, .row = 20, .col = 53, .hue = 0x2F, .text = "F10=Print"},
    table_hook(4, 26),
    table_hook(4, 26),
    table_page(11),
    table_bar(8, 2, 61),
    table_column(8, 3, Picture::text(11)),
    table_column(8, 16, Picture::number(9)),
    table_column(8, 27, Picture::text(8)),
    table_column(8, 38, Picture::text(1)),
    table_column(8, 42, Picture::text(20)),
};
// The frame width 65 and hue 0x2F repeat the values in kPrograms and must change with them. Item
// indexes have to be taken from this joined table, not from kOwnItems, because the screen uses the
// joined one.
constexpr auto kItems = join(locator_table_frame<65>(0x2F), kOwnItems);

constexpr Screen kPrograms{.rows = 21, .cols = 65, .hue = 0x2F, .items = kItems};
static_assert(table_screen_shape(kPrograms));

// Row: ROW_PTR, program name, file size, media, drive, directory.
constexpr Column kColumns[] = {
    Column::of(data::prg::PROGNAME, item_at(kItems, Display, 8, 3), true),
    Column::of(data::prg::FILESIZE, item_at(kItems, Display, 8, 16)),
    Column::of(data::prg::MEDIA, item_at(kItems, Display, 8, 27)),
    Column::of(data::prg::DRIVEID, item_at(kItems, Display, 8, 38)),
    Column::of(data::prg::DIRECTORY, item_at(kItems, Display, 8, 42)),
};
// item_at finds a display by its row and column, so a cell moved in kOwnItems without the same
// change in kColumns is no longer matched. The assertion tests the first and last columns at
// compile time.
static_assert(kColumns[0].item > 0 && kColumns[4].item > 0);

// Only the table's extra key is listed here; the form for Ins, Enter and Del is named in the
// definition below.
constexpr TableKey kKeys[] = {{platform::key::F10, &print_catalogue}};

}  // namespace

// page_size must agree with table_page(11) in the item table. The locator pairs the display at row
// 4, column 15, with PROGNAME, the field that also fills the first column.
const BrowseTableDef kProgramsTable{
    .screen = &kPrograms,
    .file = TableFile::Programs,
    .page_size = 11,
    .columns = kColumns,
    .form = &PRG_UPD,
    .keys = kKeys,
    .locator_item = std::int16_t(item_at(kItems, Display, 4, 15)),
    .locator = &data::prg::PROGNAME,
};

void PROGRAMS(Program& p) { run_browse_table(p, kProgramsTable); }

}  // namespace app
