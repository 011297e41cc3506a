// The loop shared by the menu screens: open the screen, run its start-up procedure, then let the
// menu field run until the user leaves it. Each item starts one procedure; after it returns the
// menu shows again with the same item highlighted.
#pragma once

#include <span>

#include "app/program.h"
#include "screen/definition.h"

namespace app {

// Slot of MENU_VAR in every menu screen's table.
constexpr int kMenuVar = 0;
constexpr int kMenuVarSize = 32;

// The shape every menu screen has: fields 1 and 2 pass-through hooks and field 3 the menu field
// bound to MENU_VAR, all three on one cell, with one action per menu item.
constexpr bool menu_screen_shape(const screen::Screen& s, std::size_t actions) {
  using namespace screen;
  if (!valid(s) || field_count(s.items) != 3) return false;
  const Item& f1 = s.items[std::size_t(field_item(s.items, 1))];
  const Item& f2 = s.items[std::size_t(field_item(s.items, 2))];
  const Item& m = s.items[std::size_t(field_item(s.items, 3))];
  return f1.pass_through() && f2.pass_through() && m.kind == Menu && m.var == kMenuVar && f1.row == m.row &&
         f2.row == m.row && f1.col == m.col && f2.col == m.col && m.menu.items == actions;
}

// `actions[i]` is the procedure of item i + 1; a null entry leaves the menu (returns).
void run_menu_screen(Program& p, const screen::Screen& s, Procedure startup,
                     std::span<const Procedure> actions);

}  // namespace app
