// USERS: the users menu, the two ways of working on the users file. Opens beside the main menu's
// "USER MENU" item.
#include "app/menu_screen.h"
#include "app/procedures.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

constexpr Item kOwnItems[] = {
    {.kind = Text, .row = 2, .col = 5, .hue = 0x1F, .text = "  USERS  MENU  "},
    {.kind = PassThrough, .row = 2, .col = 20, .inherit = true},
    {.kind = PassThrough, .row = 2, .col = 20, .inherit = true},
    {.kind = Menu, .row = 2, .col = 20, .inherit = true, .var = kMenuVar, .menu = {.items = 2, .wrap = true}},
    {.kind = MenuItem, .row = 4, .col = 7, .inherit = true, .selected_reverse = true, .text = "LIST USERS"},
    {.kind = MenuItem, .row = 6, .col = 7, .inherit = true, .selected_reverse = true, .text = "EDIT USERS"},
};
constexpr auto kItems = join(frame_items<23, '\0'>(8, 0x6F), kOwnItems);

constexpr Screen kUsers{.rows = 8, .cols = 23, .hue = 0x6F, .items = kItems};

constexpr Procedure kActions[] = {&USRLST, &USREDIT};
static_assert(menu_screen_shape(kUsers, std::size(kActions)));

}  // namespace

void USERS(Program& p) { run_menu_screen(p, kUsers, &CLRIT, kActions); }

}  // namespace app
