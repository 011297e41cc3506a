// CLRIT: an all-black window over the whole screen, gone again at once. It reads no key and leaves
// nothing behind.
#include "app/procedures.h"
#include "screen/box.h"

namespace app {

namespace {

using namespace screen;

constexpr Item kOwnItems[] = {
    {.kind = PassThrough, .row = 25, .col = 6, .inherit = true},
    {.kind = PassThrough, .row = 25, .col = 6, .inherit = true},
    {.kind = Pause, .row = 25, .col = 6, .inherit = true},
};
constexpr auto kItems = join(frame_items<80>(25, 0x00), kOwnItems);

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
