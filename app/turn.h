// The start of every turn of a screen's loop in this program: Ctrl-Esc and Ctrl-Enter alerted,
// run_fields, and the two keys handled alike everywhere.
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

}  // namespace app
