// The field loop: runs the current field of the top window until one completes or an alerted key
// ends it. Moving backward does not return to the program: the loop goes on at the back target, or
// at the nearest earlier field that was entered and is not a pass-through, or at field 1.
#include <algorithm>

#include "screen/field_runners.h"
#include "screen/stop.h"

namespace screen {

Runner runner_for(const Item& item) {
  if (item.pass_through()) return &run_pass_through;
  switch (item.kind) {
    case Entry:
      return &run_entry;
    case Menu:
      return &run_menu;
    case Pause:
      return &run_pause;
    case Bar:
      return &run_bar;
    default:
      return nullptr;
  }
}

void Ui::run_fields() {
  if (stack_.empty()) halt_window(*this, {"NO OPEN SCREEN"});
  Window& w = top();
  if (w.fields.empty()) {
    w.completed = 0;
    return;
  }
  for (;;) {
    const int n = std::clamp(w.current, 1, w.field_total());
    FieldState& state = w.fields[std::size_t(n - 1)];
    const Item& it = w.item(state.item);
    const int copy = w.copy_of(it);
    FieldRun run{*this, w, n, state, it, copy, w.row_of(it, copy), w.col_of(it, copy)};
    active = {run.row, run.col, field_cols(n)};
    const Outcome out = runner_for(it)(run);
    if (!it.pass_through()) state.entered = true;

    if (out == Outcome::Alert) {
      w.completed = n;
      w.current = n;
      return;
    }
    if (out == Outcome::Complete) {
      w.completed = n;
      if (n < w.field_total())
        w.current = n + 1;
      else
        w.completion = false;  // past the last field: completion mode ends
      return;
    }
    // Backward.
    int target = 0;
    if (it.back != kNoTarget) {
      target = resolve_designator(it.back, n);
    } else {
      for (int k = n - 1; k >= 1 && target == 0; --k) {
        const FieldState& f = w.fields[std::size_t(k - 1)];
        if (f.entered && !w.item(f.item).pass_through()) target = k;
      }
    }
    if (target < 1 || target > w.field_total()) target = 1;
    w.current = target;
  }
}

}  // namespace screen
