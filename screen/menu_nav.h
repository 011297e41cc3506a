// Navigation neighbours of menu items, worked out once when the screen opens: left and right on the
// same row, up and down among items whose columns overlap, and a nearest-item fall-back.
#pragma once

#include <vector>

#include "screen/window.h"

namespace screen {

// Fills every entry's nb[] from the entries' row, col and width.
void compute_neighbours(std::vector<MenuEntry>& items, bool wrap);

}  // namespace screen
