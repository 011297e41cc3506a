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

// `actions[i]` is the procedure of item i + 1; a null entry leaves the menu (returns).
void run_menu_screen(Program& p, const screen::Screen& s, Procedure startup, std::span<const Procedure> actions);

}  // namespace app
