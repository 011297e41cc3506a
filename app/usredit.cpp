// USREDIT: the users table, twelve users to a page by name, with a locator on the last name. Ins,
// Enter and Del open USER_UPD. It shows CLRIT's instant of black once, right after opening.
#include "app/browse_table.h"
#include "app/forms.h"
#include "app/procedures.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

constexpr Item kOwnItems[] = {
    {.kind = Text, .row = 2, .col = 15, .hue = 0x1F, .text = "  EDIT  USERS  TABLE  "},
    {.kind = Text, .row = 4, .col = 3, .hue = 0x0E, .text = " Last Name:"},
    {.kind = Display, .row = 4, .col = 15, .inherit = true, .picture = Picture::text(20)},
    {.kind = Text, .row = 6, .col = 3, .hue = 0x1F, .text = " Last Name "},
    {.kind = Text, .row = 6, .col = 24, .hue = 0x1F, .text = " First Name "},
    {.kind = Text, .row = 20, .col = 10, .hue = 0x6B, .text = "INS=Add  DEL=Delete  ENTER=Change"},
    table_hook(4, 35),
    table_hook(4, 35),
    table_page(12),
    table_bar(7, 2, 43),
    table_column(7, 3, Picture::text(20)),
    table_column(7, 24, Picture::text(20)),
};
constexpr auto kItems = join(locator_table_frame<50>(0x6F), kOwnItems);

constexpr Screen kUsrEdit{.rows = 21, .cols = 50, .hue = 0x6F, .items = kItems};
static_assert(table_screen_shape(kUsrEdit));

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
