/*
 * Opens the menu window, runs the start-up procedure over it, then dispatches each choice through
 * the action table until a null entry or the turn loop ends it.
 */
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
  run_turns(ui, [&](int field) {
    // Esc steps back to field 1; another key goes on to the menu, field 3.
    if (field == 2) ui.select_field(when(ui, ui.last_key == key::Esc) ? here(-1) : here(1));
    if (field != 3) return true;
    // Choices count from 1: 4 runs actions[3], 0 runs nothing.
    const int choice = ui.menu_choice;
    if (when(ui, choice >= 1 && choice <= int(actions.size()))) {
      const Procedure action = actions[std::size_t(choice - 1)];
      if (when(ui, action == nullptr)) return false;
      action(p);
    }
    return true;
  });
}

}  // namespace app
