// The start of every turn of a screen's loop in this program: Ctrl-Esc and Ctrl-Enter alerted,
// run_fields, and the two keys handled alike everywhere; and the loop of the screens whose field 1
// leaves them.
#pragma once

#include "screen/ui.h"

namespace app {

enum class Turn {
  Leave,  // Ctrl-Esc: leave the screen at once
  Again,  // Ctrl-Enter: the fields were stored and completion mode runs from the field it hit
  Act,    // act on completed_field and last_key
};

inline Turn run_turn(screen::Ui& ui) {
  namespace key = platform::key;
  ui.alert_turn_keys();
  ui.run_fields();
  if (screen::when(ui, ui.last_key == key::CtrlEsc)) return Turn::Leave;
  if (screen::when(ui, ui.last_key == key::CtrlEnter)) {
    ui.update_fields();
    ui.select_field(screen::here());
    ui.complete_screen();
    return Turn::Again;
  }
  return Turn::Act;
}

// The loop of a screen with the two hooks: turns until Ctrl-Esc, or until Esc backs into field 1.
// `act(field)` acts on every other field that completed and returns false to leave the screen.
template <class Act>
void run_turns(screen::Ui& ui, Act act) {
  using screen::when;
  while (when(ui, true)) {
    const Turn turn = run_turn(ui);
    if (when(ui, turn == Turn::Leave)) return;
    if (when(ui, turn == Turn::Again)) continue;
    const int field = when(ui, ui.completed_field());
    if (field == 1) {
      if (when(ui, ui.last_key == platform::key::Esc)) return;
      continue;
    }
    if (!act(field)) return;
  }
}

}  // namespace app
