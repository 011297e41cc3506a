// USRLST: the user list, thirteen users to a page in name order with their home phone and security
// level. Ins, Enter and Del go through USERLST_UPD; F10 prints the list; Esc returns to the users
// menu.
#include "app/browse_table.h"
#include "app/forms.h"
#include "app/print_lists.h"
#include "app/procedures.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

// The four frame lines are built for 72 columns, the width given in kUsrLst, and must change with
// it. The side line is filled with blanks and serves every row between the borders except the
// dividers.
constexpr auto kTop = box_top<72>();
constexpr auto kSide = box_side<72>(' ');
constexpr auto kDivider = box_divider<72>();
constexpr auto kBottom = box_bottom<72>();

// The Repeat draws the side line of group 1 fifteen times from row 4, so it covers rows 4 to 18,
// between the dividers on rows 3 and 19. The frame stands before the title, headings and help
// because those share its rows: drawn later, they replace its blanks. Thirteen users from row 6
// end at row 18, the last line above the lower divider.
constexpr Item kItems[] = {
    {.kind = Text, .row = 1, .col = 1, .hue = 0x1F, .text = kTop},
    {.kind = Text, .row = 2, .col = 1, .hue = 0x1F, .text = kSide},
    {.kind = Text, .row = 20, .col = 1, .hue = 0x1F, .text = kSide},
    {.kind = Text, .row = 3, .col = 1, .hue = 0x1F, .text = kDivider},
    {.kind = Text, .row = 19, .col = 1, .hue = 0x1F, .text = kDivider},
    {.kind = Repeat, .repeat = {.down = 15, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 4, .col = 1, .hue = 0x1F, .group = 1, .text = kSide},
    {.kind = Text, .row = 21, .col = 1, .hue = 0x1F, .text = kBottom},
    {.kind = Text, .row = 2, .col = 30, .hue = 0x0E, .text = "  USERS  LIST  "},
    {.kind = Text, .row = 4, .col = 5, .hue = 0x1E, .text = "Last Name"},
    {.kind = Text, .row = 4, .col = 26, .hue = 0x1E, .text = "First Name"},
    {.kind = Text, .row = 4, .col = 46, .hue = 0x1E, .text = " Home Phone"},
    {.kind = Text, .row = 4, .col = 62, .hue = 0x1E, .text = "Sec Lvl"},
    {.kind = Text, .row = 5, .col = 4, .hue = 0x1E, .text = "-----------"},
    {.kind = Text, .row = 5, .col = 25, .hue = 0x1E, .text = "-------------"},
    {.kind = Text, .row = 5, .col = 46, .hue = 0x1E, .text = "------------"},
    {.kind = Text, .row = 5, .col = 61, .hue = 0x1E, .text = "---------"},
    {.kind = Text, .row = 20, .col = 19, .hue = 0x1B, .text = "F10=Print List    ESC=Previous Screen"},
    table_hook(20, 55),
    table_hook(20, 55),
    table_page(13),
    table_bar(6, 3, 67),
    table_column(6, 4, Picture::text(20)),
    table_column(6, 25, Picture::text(20)),
    table_column(6, 46, Picture::phone()),
    table_column(6, 63, Picture::number(6)),
};

// Placed at row 2, column 6, the window reaches row 22 and column 77.
constexpr Screen kUsrLst{.rows = 21, .cols = 72, .row = 2, .col = 6, .hue = 0x1F, .items = kItems};
static_assert(table_screen_shape(kUsrLst));

// Row: ROW_PTR, last name, first name, home phone, security level.
constexpr Column kColumns[] = {
    Column::of(data::bbs::LNAME, item_at(kItems, Display, 6, 4), true),
    Column::of(data::bbs::FNAME, item_at(kItems, Display, 6, 25), true),
    Column::of(data::bbs::HOMENUM, item_at(kItems, Display, 6, 46)),
    Column::of(data::bbs::SECLVL, item_at(kItems, Display, 6, 63)),
};
// The lookups go by position in kItems, with row 6 as the first data line. A column moved there
// needs the same coordinates in kColumns.
static_assert(kColumns[0].item > 0 && kColumns[3].item > 0);

// The handler prints the list from within the table.
constexpr TableKey kKeys[] = {{platform::key::F10, &print_user_list}};

}  // namespace

// Without a locator item or field, unlike the users table of USREDIT, which works on the same
// file. page_size repeats the 13 of table_page and must change with it. The form has no data
// fields, so Enter on a row stores the record as it stands instead of opening it for editing.
const BrowseTableDef kUsrLstTable{
    .screen = &kUsrLst,
    .file = TableFile::Users,
    .page_size = 13,
    .columns = kColumns,
    .form = &USERLST_UPD,
    .keys = kKeys,
};

void USRLST(Program& p) { run_browse_table(p, kUsrLstTable); }

}  // namespace app
