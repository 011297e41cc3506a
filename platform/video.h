// Video memory: the 25x80 grid of cells (code page 437 character, PC attribute byte) and the cursor.
// All drawing writes cells here; the terminal driver only sends what changed since its last flush.
// Rows and columns are 1-based, as every screen of the program counts them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { Underline, Block };

struct Cursor {
  int row = 1, col = 1;
  bool visible = false;
  CursorShape shape = CursorShape::Underline;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

class Video {
 public:
  Video() { clear(0x07); }

  // REQUIRES: 1 <= row <= 25, 1 <= col <= 80 (out-of-range writes are dropped, reads give a blank).
  Cell get(int row, int col) const { return in_range(row, col) ? cells_[idx(row, col)] : Cell{}; }
  void put(int row, int col, Cell c) {
    if (in_range(row, col)) cells_[idx(row, col)] = c;
  }
  void put_char(int row, int col, std::uint8_t ch) {
    if (in_range(row, col)) cells_[idx(row, col)].ch = ch;
  }
  void put_attr(int row, int col, std::uint8_t attr) {
    if (in_range(row, col)) cells_[idx(row, col)].attr = attr;
  }
  void clear(std::uint8_t attr) { cells_.fill(Cell{' ', attr}); }

  // The characters of one row segment as a string (for tests and diagnostics).
  std::string text(int row, int col = 1, int len = kCols) const {
    std::string s;
    for (int c = col; c < col + len && c <= kCols; ++c) s += static_cast<char>(get(row, c).ch);
    return s;
  }

  Cursor cursor;
  // Set by whoever wants the whole screen sent again (Ctrl-L, resize, SIGCONT).
  bool full_redraw = true;

  const std::array<Cell, kRows * kCols>& cells() const { return cells_; }

  static bool in_range(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }
  static int idx(int row, int col) { return (row - 1) * kCols + (col - 1); }

 private:
  std::array<Cell, kRows * kCols> cells_{};
};

}  // namespace platform
