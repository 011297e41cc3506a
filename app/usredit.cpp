// USREDIT: the users table, twelve users to a page by name, with a locator on the last name. Ins,
// Enter and Del open USER_UPD. It shows CLRIT's instant of black once, right after opening.
#include "app/browse_table.h"
#include "app/forms.h"
#include "app/procedures.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

constexpr auto kTop = box_top<50>();
constexpr auto kSide = box_side<50>(' ');
constexpr auto kDivider = box_divider<50>();
constexpr auto kSingle = box_single_divider<50>();
constexpr auto kBottom = box_bottom<50>();

constexpr Item kItems[] = {
    {.kind = Text, .row = 1, .col = 1, .hue = 0x6F, .text = kTop},
    {.kind = Text, .row = 2, .col = 1, .hue = 0x6F, .text = kSide},
    {.kind = Text, .row = 4, .col = 1, .hue = 0x6F, .text = kSide},
    {.kind = Text, .row = 3, .col = 1, .hue = 0x6F, .text = kDivider},
    {.kind = Text, .row = 19, .col = 1, .hue = 0x6F, .text = kDivider},
    {.kind = Text, .row = 5, .col = 1, .hue = 0x6F, .text = kSingle},
    {.kind = Repeat, .repeat = {.down = 13, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 6, .col = 1, .hue = 0x6F, .group = 1, .text = kSide},
    {.kind = Text, .row = 20, .col = 1, .hue = 0x6F, .text = kSide},
    {.kind = Text, .row = 21, .col = 1, .hue = 0x6F, .text = kBottom},
    {.kind = Text, .row = 2, .col = 15, .hue = 0x1F, .text = "  EDIT  USERS  TABLE  "},
    {.kind = Text, .row = 4, .col = 3, .hue = 0x0E, .text = " Last Name:"},
    {.kind = Display, .row = 4, .col = 15, .inherit = true, .picture = Picture::text(20)},
    {.kind = Text, .row = 6, .col = 3, .hue = 0x1F, .text = " Last Name "},
    {.kind = Text, .row = 6, .col = 24, .hue = 0x1F, .text = " First Name "},
    {.kind = Text, .row = 20, .col = 10, .hue = 0x6B, .text = "INS=Add  DEL=Delete  ENTER=Change"},
    {.kind = PassThrough, .row = 4, .col = 35, .inherit = true},
    {.kind = PassThrough, .row = 4, .col = 35, .inherit = true},
    {.kind = Repeat, .repeat = {.down = 12, .across = 1, .row_step = 1, .index = kNdxSlot}},
    {.kind = Bar,
     .row = 7,
     .col = 2,
     .inherit = true,
     .selected_reverse = true,
     .group = 2,
     .var = kPageRowsSlot,
     .back = here(-1),
     .width = 43},
    {.kind = Display, .row = 7, .col = 3, .inherit = true, .group = 2, .picture = Picture::text(20)},
    {.kind = Display, .row = 7, .col = 24, .inherit = true, .group = 2, .picture = Picture::text(20)},
};

constexpr Screen kUsrEdit{.rows = 21, .cols = 50, .hue = 0x6F, .items = kItems};
static_assert(valid(kUsrEdit) && field_count(kItems) == kBarField &&
              kItems[field_item(kItems, kBarField)].kind == Bar);

constexpr Column kColumns[] = {
    Column::of(data::bbs::LNAME, item_at(kItems, Display, 7, 3), true),
    Column::of(data::bbs::FNAME, item_at(kItems, Display, 7, 24), true),
};
static_assert(kColumns[0].item > 0 && kColumns[1].item > 0);

}  // namespace

const BrowseTableDef kUsrEditTable{
    .screen = &kUsrEdit,
    .file = TableFile::Users,
    .page_size = 12,
    .columns = kColumns,
    .form = &USER_UPD,
    .on_open = &CLRIT,
    .locator_item = std::int16_t(item_at(kItems, Display, 4, 15)),
    .locator = &data::bbs::LNAME,
};

void USREDIT(Program& p) { run_browse_table(p, kUsrEditTable); }

}  // namespace app
