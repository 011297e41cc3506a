// MAIN: the main menu. Its window carries the product title and five items; LOGO shows over it once
// when it starts. Esc, Ctrl-Esc and "Exit to DOS" leave it, which ends the program.
#include "app/menu_screen.h"
#include "app/procedures.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

constexpr auto kShade = run<26>(cp437::kLightShade);
// Two shaded cells at each end with 22 blanks between: placed at column 21, the shade fills 21-22
// and 45-46 and leaves 23-44 for the title and version.
constexpr auto kShadeEnds = [] {
  auto r = run<26>(' ');
  r.c[0] = r.c[1] = r.c[24] = r.c[25] = cp437::kLightShade;
  return r;
}();

// The two pass-throughs and the menu must stay in this order as fields 1, 2 and 3, since
// run_menu_screen acts on those numbers. The title texts share cells with kShadeEnds on row 3, so
// they come after it.
constexpr Item kOwnItems[] = {
    {.kind = Text, .row = 2, .col = 21, .hue = 0x1F, .text = kShade},
    {.kind = Text, .row = 4, .col = 21, .hue = 0x1F, .text = kShade},
    {.kind = Text, .row = 3, .col = 21, .hue = 0x1F, .text = kShadeEnds},
    {.kind = Text, .row = 3, .col = 23, .hue = 0x0E, .text = "  ORLEVAN  "},
    {.kind = Text, .row = 3, .col = 39, .hue = 0x0F, .text = kVersionLabel},
    {.kind = Text, .row = 6, .col = 30, .inherit = true, .text = "MAIN  MENU"},
    {.kind = Text, .row = 7, .col = 29, .inherit = true, .text = "------------"},
    {.kind = PassThrough, .row = 7, .col = 32, .inherit = true},
    {.kind = PassThrough, .row = 7, .col = 32, .inherit = true},
    {.kind = Menu, .row = 7, .col = 32, .inherit = true, .var = kMenuVar, .menu = {.items = 5, .wrap = true}},
    {.kind = MenuItem, .row = 9, .col = 31, .inherit = true, .selected_reverse = true, .text = "USER MENU"},
    {.kind = MenuItem,
     .row = 11,
     .col = 29,
     .inherit = true,
     .selected_reverse = true,
     .text = "COST ANALYSIS"},
    {.kind = MenuItem,
     .row = 13,
     .col = 28,
     .inherit = true,
     .selected_reverse = true,
     .text = "PROGRAM CATALOG"},
    {.kind = MenuItem,
     .row = 15,
     .col = 29,
     .inherit = true,
     .selected_reverse = true,
     .text = "REPORTS MENU"},
    {.kind = MenuItem,
     .row = 19,
     .col = 29,
     .inherit = true,
     .selected_reverse = true,
     .text = "Exit to DOS"},
};
// Width 68 and height 21 must match cols and rows in kMain; the frame adds no field, so the menu
// stays field 3.
constexpr auto kItems = join(frame_items<68>(21, kHueBeneath), kOwnItems);

constexpr Screen kMain{.rows = 21, .cols = 68, .hue = 0x1F, .items = kItems};

// Item 5 "Exit to DOS" returns.
constexpr Procedure kActions[] = {&USERS, &EXPENSES, &PROGRAMS, &REPORTS, nullptr};
// Stops the build when items and actions differ in number, but cannot check their order: item 3,
// PROGRAM CATALOG, runs kActions[2], PROGRAMS.
static_assert(menu_screen_shape(kMain, std::size(kActions)));

}  // namespace

// The menu window is already open when LOGO runs as the start-up procedure.
void MAIN(Program& p) { run_menu_screen(p, kMain, &LOGO, kActions); }

}  // namespace app
