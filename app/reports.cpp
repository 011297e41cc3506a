// REPORTS: the reports menu, at its fixed place whatever item called it.
#include "app/menu_screen.h"
#include "app/procedures.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

// The count in the Menu item, 3, must match the MenuItem entries that follow it and the procedures
// in kActions. The captions are centred by their own columns, so a longer text needs a new col.
constexpr Item kOwnItems[] = {
    {.kind = Text, .row = 2, .col = 18, .hue = 0x0E, .text = "  REPORTS  MENU  "},
    {.kind = PassThrough, .row = 2, .col = 35, .inherit = true},
    {.kind = PassThrough, .row = 2, .col = 35, .inherit = true},
    {.kind = Menu, .row = 2, .col = 35, .inherit = true, .var = kMenuVar, .menu = {.items = 3, .wrap = true}},
    {.kind = MenuItem,
     .row = 5,
     .col = 22,
     .inherit = true,
     .bright = true,
     .selected_hue = 0x1F,
     .text = "USER LIST"},
    {.kind = MenuItem,
     .row = 7,
     .col = 20,
     .inherit = true,
     .bright = true,
     .selected_hue = 0x1F,
     .text = "COST ANALYSIS"},
    {.kind = MenuItem,
     .row = 9,
     .col = 20,
     .inherit = true,
     .bright = true,
     .selected_hue = 0x1F,
     .text = "PROGRAM LIST"},
};
constexpr auto kItems = join(frame_items<50, '\0'>(15, 0x3F), kOwnItems);

// Fifteen rows from row 6 end at row 20, and fifty columns from column 16 end at column 65.
constexpr Screen kReports{.rows = 15, .cols = 50, .row = 6, .col = 16, .hue = 0x3F, .items = kItems};

// Same order as the menu items: USER LIST runs USRRPT, COST ANALYSIS runs COSTRPT, PROGRAM LIST
// runs PRGRPT.
constexpr Procedure kActions[] = {&USRRPT, &COSTRPT, &PRGRPT};
static_assert(menu_screen_shape(kReports, std::size(kActions)));

}  // namespace

// The null argument stands where the users menu passes CLRIT; this menu has no such procedure.
void REPORTS(Program& p) { run_menu_screen(p, kReports, nullptr, kActions); }

}  // namespace app
