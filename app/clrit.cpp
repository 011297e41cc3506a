// CLRIT: an all-black window over the whole screen, gone again at once. It reads no key and leaves
// nothing behind.
#include "app/procedures.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

constexpr auto kTop = box_top<80>();
constexpr auto kSide = box_side<80>(' ');
constexpr auto kBottom = box_bottom<80>();

constexpr Item kItems[] = {
    {.kind = Text, .row = 1, .col = 1, .hue = 0x00, .text = kTop},
    {.kind = Repeat, .repeat = {.down = 23, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 2, .col = 1, .hue = 0x00, .group = 1, .text = kSide},
    {.kind = Text, .row = 25, .col = 1, .hue = 0x00, .text = kBottom},
    {.kind = PassThrough, .row = 25, .col = 6, .inherit = true},
    {.kind = PassThrough, .row = 25, .col = 6, .inherit = true},
    {.kind = Pause, .row = 25, .col = 6, .inherit = true},
};

constexpr Screen kClrit{.rows = 25, .cols = 80, .hue = 0x00, .items = kItems};
static_assert(valid(kClrit) && field_count(kItems) == 3);

}  // namespace

void CLRIT(Program& p) {
  Ui& ui = p.ui;
  auto window = ui.open_screen(kClrit);
  ui.hide_cursor();
  ui.run_fields();  // field 1 passes through at once
}

}  // namespace app
