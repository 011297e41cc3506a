// What a box covers: the cells of a rectangle of the screen and the cursor, taken when the box is
// about to be drawn and put back when it goes. The one way to cover and uncover part of the screen:
// windows, the STOP box, the help message, pause prompts and the selection bar all keep one.
#pragma once

#include <utility>
#include <vector>

#include "platform/video.h"

namespace screen {

class SavedArea {
 public:
  SavedArea(platform::Video& v, int row, int col, int rows, int cols)
      : v_(&v), row_(row), col_(col), rows_(rows), cols_(cols), cursor_(v.cursor) {
    cells_.reserve(std::size_t(rows > 0 && cols > 0 ? rows * cols : 0));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) cells_.push_back(v.get(row + r, col + c));
  }
  ~SavedArea() { put_back(); }
  SavedArea(SavedArea&& o) noexcept
      : v_(std::exchange(o.v_, nullptr)),
        row_(o.row_),
        col_(o.col_),
        rows_(o.rows_),
        cols_(o.cols_),
        cursor_(o.cursor_),
        cells_(std::move(o.cells_)) {}
  SavedArea(const SavedArea&) = delete;
  SavedArea& operator=(const SavedArea&) = delete;
  SavedArea& operator=(SavedArea&&) = delete;

  // Puts the cells and the cursor back now; the area is then no longer covered.
  void put_back() {
    if (!v_) return;
    std::size_t k = 0;
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) v_->put(row_ + r, col_ + c, cells_[k++]);
    v_->cursor = cursor_;
    v_ = nullptr;
  }

 private:
  platform::Video* v_;
  int row_, col_, rows_, cols_;
  platform::Cursor cursor_;
  std::vector<platform::Cell> cells_;
};

}  // namespace screen
