// LOGO: the title screen that MAIN shows once over itself. A framed picture of shaded panels around
// a plain centre with the product title; it waits on "Press ENTER to continue".
#include "app/procedures.h"
#include "app/turn.h"
#include "screen/box.h"

namespace app {

namespace key = platform::key;

namespace {

using namespace screen;

constexpr std::uint8_t kFrame = 0x4F;   // white on red
constexpr std::uint8_t kLight = 0x1F;   // light shade, white on blue
constexpr std::uint8_t kGreen = 0x2A;   // light shade, light green on green
constexpr std::uint8_t kMedium = 0x10;  // medium shade, black on blue

constexpr auto kTop = box_top<78>();
constexpr auto kBottom = box_bottom<78>();
constexpr auto kWide = run<76>(cp437::kLightShade);
constexpr auto kPanel = run<8>(cp437::kMediumShade);
constexpr auto kBar = run<67>(' ');
constexpr auto kSide = run<1>(cp437::kVert);

constexpr Item kItems[] = {
    // The frame.
    {.kind = Text, .row = 1, .col = 1, .hue = kFrame, .text = kTop},
    {.kind = Repeat, .repeat = {.down = 21, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 2, .col = 1, .hue = kFrame, .group = 1, .text = kSide},
    {.kind = Text, .row = 2, .col = 78, .hue = kFrame, .group = 1, .text = kSide},
    {.kind = Text, .row = 23, .col = 1, .hue = kFrame, .text = kBottom},
    // Light shade across the top, medium-shade panels down both sides, green shade at the foot;
    // the plain centre is rows 5-17, columns 10-69.
    {.kind = Repeat, .repeat = {.down = 3, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 2, .col = 2, .hue = kLight, .group = 2, .text = kWide},
    {.kind = Repeat, .repeat = {.down = 13, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 5, .col = 2, .hue = kMedium, .group = 3, .text = kPanel},
    {.kind = Text, .row = 5, .col = 70, .hue = kMedium, .group = 3, .text = kPanel},
    {.kind = Repeat, .repeat = {.down = 5, .across = 1, .row_step = 1}},
    {.kind = Text, .row = 18, .col = 2, .hue = kGreen, .group = 4, .text = kWide},
    {.kind = Text, .row = 6, .col = 30, .hue = 0x0E, .text = "ORLEVAN  "},
    {.kind = Text, .row = 6, .col = 44, .hue = 0x0F, .text = kVersionLabel},
    {.kind = Text, .row = 21, .col = 8, .hue = 0x0F, .text = kBar},
    // Fields.
    {.kind = PassThrough, .row = 22, .col = 78, .inherit = true},
    {.kind = Pause, .row = 19, .col = 27, .hue = 0x0E, .text = "Press ENTER to continue"},
    {.kind = PassThrough, .row = 19, .col = 50, .inherit = true},
    {.kind = Pause, .row = 19, .col = 50, .inherit = true},
};

constexpr Screen kLogo{.rows = 23, .cols = 78, .hue = 0x1F, .items = kItems};
static_assert(valid(kLogo) && field_count(kItems) == 4 && kItems[field_item(kItems, 2)].kind == Pause);

}  // namespace

void LOGO(Program& p) {
  Ui& ui = p.ui;
  auto window = ui.open_screen(kLogo);
  ui.hide_cursor();
  CLRIT(p);
  run_turns(ui, [&](int field) {
    if (field != 2) return true;
    // Enter, or completion mode after Ctrl-Enter (last_key 0), ends the title screen; any other key
    // beeps and the prompt waits again.
    if (when(ui, ui.last_key == key::Enter || ui.last_key == 0)) return false;
    ui.sound_beep();
    ui.select_field(here());
    return true;
  });
}

}  // namespace app
