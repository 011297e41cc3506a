// The window record of one open screen: where it stands, the colours worked out at opening, the
// area it covers as it was before, and the state of its fields. Owned by the Ui's window stack;
// the field runners work on the top one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/video.h"
#include "screen/definition.h"
#include "screen/saved_area.h"
#include "screen/var.h"

namespace screen {

enum Dir : std::uint8_t { kUp, kDown, kLeft, kRight };

struct MenuEntry {
  int item = 0;                     // index in the screen's items
  int row = 0, col = 0, width = 0;  // absolute position
  int nb[4] = {-1, -1, -1, -1};     // neighbour positions (0-based), -1 none
};

struct FieldState {
  int item = 0;                                  // index in the screen's items
  std::vector<std::optional<std::string>> held;  // one per copy of its repeat group
  bool entered = false;
  std::vector<MenuEntry> menu;  // menu fields: their items in order
};

struct Window {
  const Screen* def = nullptr;
  std::vector<VarRef> vars;
  int top = 1, left = 1;
  std::uint8_t colour = 0x07;
  std::optional<SavedArea> covered;  // rows x cols of what the window covers, and the cursor
  int saved_last_key = 0;
  std::vector<std::uint8_t> normal, selected;  // per item
  std::vector<FieldState> fields;
  int current = 1, completed = 0;
  bool completion = false;

  const Item& item(int index) const { return def->items[std::size_t(index)]; }
  const Item& field_def(int n) const { return item(fields[std::size_t(n - 1)].item); }
  int field_total() const { return int(fields.size()); }
  // The repeat group item of an item, or nullptr.
  const Item* group_of(const Item& it) const;
  int copies(const Item& it) const;
  // The copy a field of a group works on (its index variable; 0 or too large counts as 1), 1-based.
  int copy_of(const Item& it) const;
  // Absolute position of copy k (1-based) of an item.
  int row_of(const Item& it, int copy) const;
  int col_of(const Item& it, int copy) const;
};

}  // namespace screen
