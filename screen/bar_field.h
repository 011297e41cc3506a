// The selection bar of the browse tables: a highlight over one row of the bar field's repeat group,
// moved with the arrow keys. The bar's rules (which keys move it, which end it, how it passes over
// blank rows) are kept apart from the drawing and the keyboard (BarIo), so the field loop's runner
// is a thin adapter over them.
//
// A table hands the bar, through the bar field's bound variable, the number of rows its page holds:
// a page whose rows are all blank under the bar but hold records (users with blank names) keeps the
// bar on row 1 reading keys. Only a page without rows lets the bar complete at once.
#pragma once

namespace screen {

struct BarKey {
  int code = 0;
  bool alerted = false;  // a key of the alert table: ends the bar like Enter
};

class BarIo {
 public:
  virtual ~BarIo() = default;
  // Whether row n (1-based) shows at least one character other than the blank 0x20 under the bar.
  virtual bool usable(int row) = 0;
  // Shows the bar on the row, reads one key, and puts the row's colours back.
  virtual BarKey read_on(int row) = 0;
  virtual void beep() = 0;
};

enum class BarEnd {
  Completed,  // the field completes: NDX = row
  Alert,      // ended by an alerted key, treated as Enter: NDX = row
  Backward,   // the user moved backward out of the bar (Esc, Shift-Tab on row 1)
};

struct BarResult {
  BarEnd end = BarEnd::Completed;
  int row = 1;  // the row for NDX
  bool key_read = false;
};

// Runs the bar from row `start` (0 or above `rows` counts as 1) over a page of `rows` rows.
// `page_rows` is the number of rows the page holds (see above).
BarResult select_row(BarIo& io, int start, int rows, int page_rows);

}  // namespace screen
