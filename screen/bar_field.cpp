// The selection bar and its runner in the field loop.
#include "screen/bar_field.h"

#include "screen/field_runners.h"
#include "screen/saved_area.h"

namespace screen {

namespace {

namespace key = platform::key;

// Keys that complete the bar with NDX on the current row; the table acts on them.
bool completes(int k) {
  switch (k) {
    case key::Enter:
    case key::Backspace:
    case key::PgUp:
    case key::PgDn:
    case key::Ins:
    case key::Del:
    case key::CtrlPgUp:
    case key::CtrlPgDn:
      return true;
    default:
      return k >= 32 && k <= 255;
  }
}

enum class Move { Up, Down, BackTab };

}  // namespace

BarResult select_row(BarIo& io, int start, int rows, int page_rows) {
  int n = start < 1 || start > rows ? 1 : start;
  if (!io.usable(n)) {
    n = 0;
    for (int r = 1; r <= rows && n == 0; ++r)
      if (io.usable(r)) n = r;
    if (n == 0) {
      if (page_rows <= 0) return {BarEnd::Completed, start, false};
      n = 1;  // rows of blank names: stay on row 1 and read keys
    }
  }
  // A move onto a row that is not usable goes on in the same direction, so the bar passes over
  // blank rows; every move ends at an edge, so this always stops. True when the bar ends.
  BarResult out;
  auto move = [&](Move m) {
    for (;;) {
      if (m == Move::Down) {
        if (n == rows) return out = {BarEnd::Completed, rows, true}, true;
        ++n;
      } else {
        if (n == 1) return out = {m == Move::Up ? BarEnd::Completed : BarEnd::Backward, 1, true}, true;
        --n;
      }
      if (io.usable(n)) return false;
    }
  };
  for (;;) {
    const BarKey k = io.read_on(n);
    if (k.alerted) return {BarEnd::Alert, n, true};
    if (completes(k.code)) return {BarEnd::Completed, n, true};
    bool done = false;
    switch (k.code) {
      case key::Up:
        done = move(Move::Up);
        break;
      // Tab and Down differ only in name: both complete on the last row.
      case key::Down:
      case key::Tab:
      case key::Right:
        done = move(Move::Down);
        break;
      case key::ShiftTab:
      case key::Left:
        done = move(Move::BackTab);
        break;
      case key::Home:
        n = 1;
        if (!io.usable(n)) done = move(Move::Down);
        break;
      case key::End:
        n = rows;
        if (!io.usable(n)) done = move(Move::BackTab);
        break;
      case key::Esc:
        return {BarEnd::Backward, n, true};
      default:
        io.beep();
        break;
    }
    if (done) return out;
  }
}

// ---- the runner ----

namespace {

class FieldBar final : public BarIo {
 public:
  explicit FieldBar(FieldRun& f) : f_(f) {}

  bool usable(int row) override {
    const auto& v = f_.ui.video();
    const int r = f_.win.row_of(f_.item, row), c = f_.win.col_of(f_.item, row);
    for (int k = 0; k < f_.item.width; ++k)
      if (v.get(r, c + k).ch != ' ') return true;
    return false;
  }

  BarKey read_on(int row) override {
    const int r = f_.win.row_of(f_.item, row), c = f_.win.col_of(f_.item, row);
    const int w = f_.item.width;
    SavedArea under(f_.ui.video(), r, c, 1, w);
    f_.ui.put_attr(r, c, w, f_.ui.selected_of(f_.win.selected[std::size_t(f_.state.item)]));
    f_.ui.active = {r, c, w};
    const int code = f_.ui.read_field_key(f_.item.help);
    under.put_back();
    return {code, f_.ui.alerted(code)};
  }

  void beep() override { f_.ui.sound_beep(); }

 private:
  FieldRun& f_;
};

}  // namespace

Outcome run_bar(FieldRun& f) {
  const Item* group = f.win.group_of(f.item);
  const VarRef* ndx = group && group->repeat.index >= 0 && group->repeat.index < int(f.win.vars.size()) &&
                              f.win.vars[std::size_t(group->repeat.index)].bound()
                          ? &f.win.vars[std::size_t(group->repeat.index)]
                          : nullptr;
  const int rows = f.win.copies(f.item);
  if (f.completion()) return Outcome::Complete;  // as Enter, on the row it stands on
  const int page_rows = f.var() ? int(f.var()->number()) : 0;
  FieldBar io(f);
  const BarResult r = select_row(io, f.copy, rows, page_rows);
  if (r.key_read && r.end != BarEnd::Backward && ndx) ndx->set_number(r.row);
  switch (r.end) {
    case BarEnd::Completed:
      return Outcome::Complete;
    case BarEnd::Alert:
      return Outcome::Alert;
    case BarEnd::Backward:
      return Outcome::Backward;
  }
  return Outcome::Complete;
}

}  // namespace screen
