/*
 * Turns the positions of menu entries into four links per entry, each the index of another entry
 * or -1. Every entry first goes through the strict rules, same row for left and right and
 * overlapping columns for up and down; a second pass then fills links still at -1 with the nearest
 * entry on that side. The steps read only positions and write only the entry's own nb[], so no
 * result depends on links already worked out. The indices hold only as long as the list keeps its
 * order.
 */
#include "screen/menu_nav.h"

#include <cstdlib>

namespace screen {

namespace {

// One pass finds the nearest entry on each side and, for wrapping round, the far end of the row.
// Of entries in the same column the earlier one is kept, and entries in a's own column are passed
// over.
void same_row(std::vector<MenuEntry>& m, int i) {
  MenuEntry& a = m[std::size_t(i)];
  int right = -1, right_d = 0, wrap_r = -1, wrap_rd = 0;
  int left = -1, left_d = 0, wrap_l = -1, wrap_ld = 0;
  for (int j = 0; j < int(m.size()); ++j) {
    const MenuEntry& b = m[std::size_t(j)];
    if (j == i || b.row != a.row) continue;
    const int d = b.col - a.col;
    if (d > 0 && (right < 0 || d < right_d)) right = j, right_d = d;
    if (d < 0 && (wrap_r < 0 || d < wrap_rd)) wrap_r = j, wrap_rd = d;  // leftmost
    const int e = a.col - b.col;
    if (e > 0 && (left < 0 || e < left_d)) left = j, left_d = e;
    if (e < 0 && (wrap_l < 0 || e < wrap_ld)) wrap_l = j, wrap_ld = e;  // rightmost
  }
  // The row wraps whatever the wrap argument says. An entry alone in its row gets -1 here.
  a.nb[kRight] = right >= 0 ? right : wrap_r;
  a.nb[kLeft] = left >= 0 ? left : wrap_l;
}

// Up and down among the items whose columns overlap those of item i.
void up_down(std::vector<MenuEntry>& m, int i, bool wrap) {
  MenuEntry& a = m[std::size_t(i)];
  const int ae = a.col + a.width - 1;
  int down = -1, up = -1;
  for (int j = 0; j < int(m.size()); ++j) {
    const MenuEntry& b = m[std::size_t(j)];
    if (j == i) continue;
    const int be = b.col + b.width - 1;
    // Sharing one column is enough: 1 to 10 and 10 to 15 overlap, 1 to 10 and 11 to 15 do not.
    if (b.col > ae || a.col > be) continue;  // no overlap
    const int d = a.row - b.row;
    if (d == 0) continue;
    const int cd = std::abs(b.col - a.col);
    // down: below (d < 0) beats above; below: largest d (nearest); above: largest d (farthest).
    if (d < 0 || wrap) {
      if (down < 0)
        down = j;
      else {
        const MenuEntry& c = m[std::size_t(down)];
        const int dc = a.row - c.row, ccd = std::abs(c.col - a.col);
        // Within a row the closer start column wins. If that ties as well, down prefers an entry
        // to the right of a and up one to the left.
        bool better;
        if ((d < 0) != (dc < 0))
          better = d < 0;
        else if (d != dc)
          better = d > dc;
        else if (cd != ccd)
          better = cd < ccd;
        else
          better = a.col < b.col && !(a.col < c.col);
        if (better) down = j;
      }
    }
    // up: above (d > 0) beats below; above: smallest d (nearest); below: smallest d (farthest).
    if (d > 0 || wrap) {
      if (up < 0)
        up = j;
      else {
        const MenuEntry& c = m[std::size_t(up)];
        const int dc = a.row - c.row, ccd = std::abs(c.col - a.col);
        bool better;
        if ((d > 0) != (dc > 0))
          better = d > 0;
        else if (d != dc)
          better = d < dc;
        else if (cd != ccd)
          better = cd < ccd;
        else
          better = b.col < a.col && !(c.col < a.col);
        if (better) up = j;
      }
    }
  }
  a.nb[kDown] = down;
  a.nb[kUp] = up;
}

// Rows are stretched to the width of columns: 25 rows count as 80 columns.
int distance(const MenuEntry& a, const MenuEntry& b) {
  // Integer division: 5 rows count as 16 columns, 1 row as 3. The result is a squared distance,
  // good for comparing only.
  const int dr = ((a.row - b.row) * 80) / 25, dc = a.col - b.col;
  return dr * dr + dc * dc;
}

void fall_back(std::vector<MenuEntry>& m, int i) {
  MenuEntry& a = m[std::size_t(i)];
  auto nearest = [&](auto accept) {
    // Only squared distances below 9999 are accepted; if none is, the link stays -1.
    int best = -1, best_d = 9999;
    for (int j = 0; j < int(m.size()); ++j) {
      if (j == i || !accept(m[std::size_t(j)])) continue;
      const int d = distance(a, m[std::size_t(j)]);
      if (d < best_d) best = j, best_d = d;  // strict: the earlier item wins a tie
    }
    return best;
  };
  if (a.nb[kUp] < 0) a.nb[kUp] = nearest([&](const MenuEntry& b) { return b.row < a.row; });
  if (a.nb[kDown] < 0) a.nb[kDown] = nearest([&](const MenuEntry& b) { return b.row > a.row; });
  if (a.nb[kLeft] < 0) a.nb[kLeft] = nearest([&](const MenuEntry& b) { return b.col < a.col; });
  if (a.nb[kRight] < 0) a.nb[kRight] = nearest([&](const MenuEntry& b) { return b.col > a.col; });
  // Left and right finally take the nearest entry in any direction, whereas up and down may stay
  // -1. A single entry keeps -1 throughout.
  if (a.nb[kLeft] < 0) a.nb[kLeft] = nearest([](const MenuEntry&) { return true; });
  if (a.nb[kRight] < 0) a.nb[kRight] = nearest([](const MenuEntry&) { return true; });
}

}  // namespace

void compute_neighbours(std::vector<MenuEntry>& items, bool wrap) {
  for (int i = 0; i < int(items.size()); ++i) {
    same_row(items, i);
    up_down(items, i, wrap);
  }
  for (int i = 0; i < int(items.size()); ++i) {
    MenuEntry& a = items[std::size_t(i)];
    if (a.nb[0] < 0 || a.nb[1] < 0 || a.nb[2] < 0 || a.nb[3] < 0) fall_back(items, i);
  }
}

}  // namespace screen
