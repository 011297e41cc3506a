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

constexpr auto kTop = box_top<65>();
constexpr auto kSide = box_side<65>(' ');
constexpr auto kDivider = box_divider<65>();
constexpr auto kSingle = box_single_divider<65>();
constexpr auto kBottom = box_bottom<65>();

constexpr Item kItems[] = {
    {.kind = Text, .row = 1, .col = 1, .hue = 0x2F, .text = kTop},
    {.kind = Text, .row = 2, .col = 1, .hue = 0x2F, .text = kSide},
    {.kind = Text, .row = 4, .col = 1, .hue = 0x2F, .text = kSide},
    {.kind = Text, .row = 3, .col = 1, .hue = 0x2F, .text = kDivider},
    {.kind = Text, .row = 19, .col = 1, .hue = 0x2F, .text = kDivider},
    {.kind = Text, .row = 5, .col = 1, .hue = 0x2F, .text = kSingle},
    {.kind = Repeat, .repeat = {.down = 13, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 6, .col = 1, .hue = 0x2F, .group = 1, .text = kSide},
    {.kind = Text, .row = 20, .col = 1, .hue = 0x2F, .text = kSide},
    {.kind = Text, .row = 21, .col = 1, .hue = 0x2F, .text = kBottom},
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
    {.kind = PassThrough, .row = 4, .col = 26, .inherit = true},
    {.kind = PassThrough, .row = 4, .col = 26, .inherit = true},
    {.kind = Repeat, .repeat = {.down = 11, .across = 1, .row_step = 1, .index = kNdxSlot}},
    {.kind = Bar,
     .row = 8,
     .col = 2,
     .inherit = true,
     .selected_reverse = true,
     .group = 2,
     .var = kPageRowsSlot,
     .back = here(-1),
     .width = 61},
    {.kind = Display, .row = 8, .col = 3, .inherit = true, .group = 2, .picture = Picture::text(11)},
    {.kind = Display, .row = 8, .col = 16, .inherit = true, .group = 2, .picture = Picture::number(9)},
    {.kind = Display, .row = 8, .col = 27, .inherit = true, .group = 2, .picture = Picture::text(8)},
    {.kind = Display, .row = 8, .col = 38, .inherit = true, .group = 2, .picture = Picture::text(1)},
    {.kind = Display, .row = 8, .col = 42, .inherit = true, .group = 2, .picture = Picture::text(20)},
};

constexpr Screen kPrograms{.rows = 21, .cols = 65, .hue = 0x2F, .items = kItems};
static_assert(valid(kPrograms) && field_count(kItems) == kBarField &&
              kItems[field_item(kItems, kBarField)].kind == Bar);

// Row: ROW_PTR, program name, file size, media, drive, directory.
constexpr Column kColumns[] = {
    Column::of(data::prg::PROGNAME, item_at(kItems, Display, 8, 3), true),
    Column::of(data::prg::FILESIZE, item_at(kItems, Display, 8, 16)),
    Column::of(data::prg::MEDIA, item_at(kItems, Display, 8, 27)),
    Column::of(data::prg::DRIVEID, item_at(kItems, Display, 8, 38)),
    Column::of(data::prg::DIRECTORY, item_at(kItems, Display, 8, 42)),
};
static_assert(kColumns[0].item > 0 && kColumns[4].item > 0);

constexpr TableKey kKeys[] = {{platform::key::F10, &print_catalogue}};

}  // namespace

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
