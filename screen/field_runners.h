// One runner per field kind. The field loop (run_fields) makes a field current, hands it to the
// runner of its kind and acts on the outcome: forward (completed), backward, or ended by an alerted
// key. A runner reads its keys through Ui::read_field_key and tests them against the alert table.
#pragma once

#include "screen/ui.h"

namespace screen {

enum class Outcome { Complete, Backward, Alert };

struct FieldRun {
  Ui& ui;
  Window& win;
  int number;  // field number, 1-based
  FieldState& state;
  const Item& item;
  int copy;      // copy of its repeat group, 1-based
  int row, col;  // absolute position of that copy
  std::optional<std::string>& held() { return state.held[std::size_t(copy - 1)]; }
  bool completion() const { return win.completion; }
  const VarRef* var() const {
    if (item.var < 0 || item.var >= int(win.vars.size()) || !win.vars[std::size_t(item.var)].bound())
      return nullptr;
    return &win.vars[std::size_t(item.var)];
  }
};

using Runner = Outcome (*)(FieldRun&);

Outcome run_pass_through(FieldRun& f);  // field_pass_through.cpp
Outcome run_pause(FieldRun& f);         // field_pause.cpp
Outcome run_menu(FieldRun& f);          // field_menu.cpp
Outcome run_entry(FieldRun& f);         // field_entry.cpp
Outcome run_bar(FieldRun& f);           // bar_field.cpp: the selection bar of the tables

// The runner of an item kind (nullptr for items that are not fields).
Runner runner_for(const Item& item);

}  // namespace screen
