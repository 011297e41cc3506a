#include "app/menu_screen.h"

#include <cstring>

#include "app/turn.h"

namespace app {

namespace key = platform::key;
using screen::here;
using screen::when;

void run_menu_screen(Program& p, const screen::Screen& s, Procedure startup,
                     std::span<const Procedure> actions) {
  screen::Ui& ui = p.ui;
  char MENU_VAR[kMenuVarSize];
  std::memset(MENU_VAR, ' ', sizeof MENU_VAR);
  auto window = ui.open_screen(s, {screen::VarRef::string(MENU_VAR, kMenuVarSize)});
  ui.hide_cursor();
  if (when(ui, startup != nullptr)) startup(p);
  while (when(ui, true)) {
    const Turn turn = run_turn(ui);
    if (when(ui, turn == Turn::Leave)) return;
    if (when(ui, turn == Turn::Again)) continue;
    switch (when(ui, ui.completed_field())) {
      case 1:
        if (when(ui, ui.last_key == key::Esc)) return;
        break;
      case 2:
        ui.select_field(when(ui, ui.last_key == key::Esc) ? here(-1) : here(1));
        break;
      case 3: {
        const int choice = ui.menu_choice;
        if (when(ui, choice >= 1 && choice <= int(actions.size()))) {
          const Procedure action = actions[std::size_t(choice - 1)];
          if (when(ui, action == nullptr)) return;
          action(p);
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace app
