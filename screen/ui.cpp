// Windows of one station: placement, opening and closing, field state, the alert table.
#include "screen/ui.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "screen/menu_nav.h"
#include "screen/stop.h"
#include "screen/text.h"

namespace screen {

using platform::Cell;
using platform::kCols;
using platform::kRows;

// ---- window record ----

const Item* Window::group_of(const Item& it) const {
  // Groups are numbered from 1 by counting the Repeat items in table order, so inserting a Repeat
  // item renumbers the groups after it. Null means that the item is not repeated.
  if (it.group <= 0) return nullptr;
  int n = 0;
  for (const Item& g : def->items)
    if (g.kind == Repeat && ++n == it.group) return &g;
  return nullptr;
}

int Window::copies(const Item& it) const {
  const Item* g = group_of(it);
  // Never less than 1, so that held values and drawing loops have at least one copy even when a
  // group's counts are zero.
  return g ? std::max(1, g->repeat.down * g->repeat.across) : 1;
}

// The group's index variable selects the current copy. An unbound variable, or a number outside 1
// to copies(), selects copy 1, so the result can index the held values directly.
int Window::copy_of(const Item& it) const {
  const Item* g = group_of(it);
  if (!g || g->repeat.index < 0 || g->repeat.index >= int(vars.size())) return 1;
  const VarRef& v = vars[std::size_t(g->repeat.index)];
  if (!v.bound()) return 1;
  auto k = v.number();
  return k < 1 || k > copies(it) ? 1 : int(k);
}

// Copies run down first, then across. With 3 down and 2 across, copy 5 is one row step down (4 %
// 3) and one column step right (4 / 3). Item rows count from 1 within the window, hence the - 1.
// col_of must split the copy number the same way.
int Window::row_of(const Item& it, int copy) const {
  const Item* g = group_of(it);
  int r = it.row;
  if (g) r += ((copy - 1) % std::max<int>(1, g->repeat.down)) * g->repeat.row_step;
  return top + r - 1;
}

int Window::col_of(const Item& it, int copy) const {
  const Item* g = group_of(it);
  int c = it.col;
  if (g) c += ((copy - 1) / std::max<int>(1, g->repeat.down)) * g->repeat.col_step;
  return left + c - 1;
}

// ---- placement ----

Placement place_window(const Area& active, int rows, int cols, int fixed_row, int fixed_col) {
  // The window is placed next to the active area. A fixed row is reduced by one so that the "just
  // below" case lands exactly on it, and any fixed coordinate drops the width so that a fixed
  // column is not pushed right.
  int R = active.row, C = active.col, W = active.width;
  if (fixed_row > 0) R = fixed_row - 1;
  if (fixed_col > 0) C = fixed_col;
  if (fixed_row > 0 || fixed_col > 0) W = 0;
  C = std::clamp(C, 1, kCols);
  Placement p{};
  // Below the area if it fits, else just above it, else centred. On 25 rows, 8 rows at an area in
  // row 20 do not fit below and go to rows 12 to 19.
  if (R + rows <= kRows)
    p.row = R + 1;
  else if (R - 1 < rows)
    p.row = (kRows - rows) / 2 + 1;
  else
    p.row = R - rows;
  // Right of the area if the last column still fits, else with the right edge on column C, else
  // centred. On 80 columns, 30 columns at C = 70 take 41 to 70.
  if (C + W + cols <= kCols + 1)
    p.col = C + W;
  else if (C < cols)
    p.col = (kCols - cols) / 2 + 1;
  else
    p.col = C - cols + 1;
  return p;
}

// ---- Ui ----

Ui::Ui(platform::Console& c, platform::Clock& k, platform::Speaker& s, platform::FileSystem* f)
    : console(c), clock(k), speaker(s), files(f) {}

Ui::~Ui() = default;

WindowGuard::~WindowGuard() {
  // Closes the guarded window together with any still open above it.
  if (ui_) ui_->close_to(depth_);
}

// Needs an open window; callers test stack_ for being empty first.
Window& Ui::top() { return *stack_.back(); }

std::uint8_t Ui::colour_in_force() const { return stack_.empty() ? 0x07 : stack_.back()->colour; }

std::uint8_t Ui::selected_of(std::uint8_t a) const { return forced_ ? reverse(*forced_) : a; }

WindowGuard Ui::open_screen(const Screen& s, std::span<const VarRef> vars) {
  try {
    // The window joins the stack as push_window's last allocation, so a failure leaves the stack
    // as it was, and the half-built window uncovers its cells as it is destroyed.
    push_window(s, vars);
  } catch (const std::bad_alloc&) {
    halt_window(*this, {"INSUFFICIENT MEMORY"});
  }
  return WindowGuard(*this, stack_.size() - 1);
}

void Ui::push_window(const Screen& s, std::span<const VarRef> vars) {
  auto w = std::make_unique<Window>();
  // The window keeps a pointer to the screen definition, which must outlive it; the variable
  // references are copied.
  w->def = &s;
  w->vars.assign(vars.begin(), vars.end());
  const Placement p = place_window(active, s.rows, s.cols, s.row, s.col);
  w->top = p.row;
  w->left = p.col;
  auto& v = video();
  // Must precede all drawing, or closing would put back the window's own cells.
  w->covered.emplace(v, w->top, w->left, s.rows, s.cols);
  w->saved_last_key = last_key;
  if (s.border >= 0) border_ = s.border;

  // The new window is not on the stack yet, so an inherited colour comes from the window below it.
  std::uint8_t colour = apply(s.inherit ? colour_in_force() : s.hue, s.flags());
  if (forced_) colour = *forced_;
  w->colour = colour;
  if (!s.keep_background)
    for (int r = 0; r < s.rows; ++r)
      for (int c = 0; c < s.cols; ++c) v.put(w->top + r, w->left + c, {' ', colour});

  // Colours, then drawing in table order: an inherit item takes the colour its first cell has
  // before anything is drawn, whatever earlier item covers that cell.
  const std::size_t n = s.items.size();
  // Both vectors run parallel to the item table, Repeat items included, so that an item's index
  // finds its colours.
  w->normal.assign(n, colour);
  w->selected.assign(n, colour);
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = s.items[i];
    if (it.kind == Repeat) continue;
    std::uint8_t base = it.inherit ? v.get(w->row_of(it, 1), w->col_of(it, 1)).attr : it.hue;
    std::uint8_t a = forced_ ? *forced_ : apply(base, it.flags());
    w->normal[i] = a;
    w->selected[i] = forced_ ? reverse(*forced_) : it.selected_reverse ? reverse(a) : it.selected_hue;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = s.items[i];
    if (it.kind == Repeat) continue;
    const std::uint8_t a = w->normal[i];
    const int copies = w->copies(it);
    for (int k = 1; k <= copies; ++k) {
      const int row = w->row_of(it, k), col = w->col_of(it, k);
      switch (it.kind) {
        case Text:
        case MenuItem:
          for (int c = 0; c < int(it.text.size()); ++c)
            v.put(row, col + c, {std::uint8_t(it.text[std::size_t(c)]), a});
          break;
        case Display:
        case Entry:
          // Colours the cells without touching their characters; the values arrive through
          // display_fields or assign.
          for (int c = 0; c < it.cells(); ++c) v.put_attr(row, col + c, a);
          break;
        default:
          break;
      }
    }
  }

  // Fields and menus.
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = s.items[i];
    if (!is_field(it.kind)) continue;
    FieldState f;
    f.item = int(i);
    // One held value for each copy, all empty at first; update_fields skips a copy that is still
    // empty.
    f.held.resize(std::size_t(w->copies(it)));
    if (it.kind == Menu) {
      // A menu's entries are the items right after it in the table. The bound on n stops a count
      // that runs past the table's end.
      for (std::size_t m = 1; m <= it.menu.items && i + m < n; ++m) {
        const Item& mi = s.items[i + m];
        f.menu.push_back(
            {int(i + m), w->row_of(mi, 1), w->col_of(mi, 1), int(mi.text.size()), {-1, -1, -1, -1}});
      }
      compute_neighbours(f.menu, it.menu.wrap);
    }
    w->fields.push_back(std::move(f));
  }
  w->current = 1;
  w->completed = 0;
  w->completion = false;
  stack_.push_back(std::move(w));
  last_key = 0;
}

// Closing puts back what the window covered and the cursor, and last_key as it was when the window
// opened: the key that ended a called procedure never carries over into the caller's fields.
void Ui::close_to(std::size_t depth) {
  // Newest first, because an upper window may have saved cells of a lower one. After several
  // closings last_key is what it was before the lowest of them opened.
  while (stack_.size() > depth) {
    Window& w = *stack_.back();
    w.covered->put_back();
    last_key = w.saved_last_key;
    stack_.pop_back();
  }
}

int Ui::completed_field() const { return stack_.empty() ? 0 : stack_.back()->completed; }

int Ui::resolve(int d) const { return resolve_designator(d, completed_field()); }

void Ui::select_field(int designator) {
  if (stack_.empty()) return;
  Window& w = top();
  const int n = resolve(designator);
  if (n < 1 || n > w.field_total()) return;
  // Selecting the field just completed withdraws a completion set for the screen.
  if (n == w.completed) w.completion = false;
  w.current = n;
}

void Ui::complete_screen() {
  if (!stack_.empty()) top().completion = true;
  last_key = 0;
}

// ---- alerts ----

void Ui::alert_key(int a, int b) {
  // Stores a range in the first free slot, its ends in either order; without b the range is the
  // single key a. When no slot is free, the call changes nothing.
  for (auto& slot : alerts_)
    if (slot[0] == 0 && slot[1] == 0) {
      slot = {std::min(a, b ? b : a), std::max(a, b ? b : a)};
      return;
    }
}

void Ui::clear_alerts() { alerts_ = {}; }

void Ui::alert_turn_keys() {
  clear_alerts();
  alert_key(platform::key::CtrlEsc);
  alert_key(platform::key::CtrlEnter);
}

bool Ui::alerted(int key) const {
  if (key == 0) return false;
  // A free slot holds zeros, and the test of its upper end skips it.
  for (const auto& slot : alerts_)
    if (slot[1] != 0 && key >= slot[0] && key <= slot[1]) return true;
  return false;
}

// ---- fields ----

namespace {

// Bounds are inclusive: 0,0 means all fields, 3,0 field 3 alone and 5,2 fields 2 to 5. Clamping
// may leave lo above hi, as for field 7 of 4, and the caller's loop then does nothing.
void field_range(int total, int first, int last, int& lo, int& hi) {
  if (first == 0 && last == 0)
    lo = 1, hi = total;
  else if (last == 0)
    lo = hi = first;
  else
    lo = std::min(first, last), hi = std::max(first, last);
  lo = std::max(lo, 1);
  hi = std::min(hi, total);
}

std::string fit(std::string_view s, int n) { return pad(s, std::size_t(std::max(n, 0))); }

}  // namespace

// Calls fn(field, item, variable, copy) for the fields in the range that have a bound variable.
template <class Fn>
void Ui::each_bound_field(int first, int last, Fn fn) {
  if (stack_.empty()) return;
  Window& w = top();
  int lo, hi;
  field_range(w.field_total(), first, last, lo, hi);
  for (int n = lo; n <= hi; ++n) {
    FieldState& f = w.fields[std::size_t(n - 1)];
    const Item& it = w.item(f.item);
    // An item without a usable variable is passed over, so callbacks may read and store through
    // the variable without testing it.
    if (it.var < 0 || it.var >= int(w.vars.size()) || !w.vars[std::size_t(it.var)].bound()) continue;
    // In a repeated group just the copy chosen by the index variable is visited. To handle all
    // copies, a caller has to step that variable.
    fn(f, it, w.vars[std::size_t(it.var)], w.copy_of(it));
  }
}

void Ui::display_fields(int first, int last) {
  each_bound_field(first, last, [&](FieldState& f, const Item& it, const VarRef& var, int copy) {
    Window& w = top();
    if (it.kind == Entry && it.picture.present()) {
      std::string text = format(it.picture, var);
      // The full text is held while the screen gets it cut to the picture's width, so a long text
      // is not shortened when it is stored.
      f.held[std::size_t(copy - 1)] = text;
      put_text(w.row_of(it, copy), w.col_of(it, copy), fit(text, it.picture.width),
               w.normal[std::size_t(f.item)]);
    } else if (it.kind == Menu) {
      const std::string value = var.text();
      for (const MenuEntry& m : f.menu) {
        const std::string_view t = w.item(m.item).text;
        // Compares at the value's length, padding or cutting the entry's text: "DEL" finds
        // "DELETE", and "ADD  " finds "ADD". The first match wins; without one the held choice
        // stays as it was.
        if (fit(t, int(value.size())) == value) {
          f.held[0] = std::string(t);
          break;
        }
      }
    }
  });
}

void Ui::update_fields(int first, int last) {
  each_bound_field(first, last, [this](FieldState& f, const Item& it, const VarRef& var, int copy) {
    const auto& held = f.held[std::size_t(copy - 1)];
    if (!held) return;  // never shown nor edited: nothing to store
    if (it.kind == Entry)
      store(it.picture, *held, var, century_pivot);
    else if (it.kind == Menu)
      var.set_text(*held);
  });
}

// An empty string stands both for a field that does not exist and for a copy with nothing held.
std::string Ui::held_value(int n) {
  if (stack_.empty() || n < 1 || n > top().field_total()) return {};
  Window& w = top();
  FieldState& f = w.fields[std::size_t(n - 1)];
  const auto& h = f.held[std::size_t(w.copy_of(w.item(f.item)) - 1)];
  return h ? *h : std::string();
}

// Field 0, or a number past the last field, means the active area; the other measures of a field
// below follow the same rule.
int Ui::field_row(int n) {
  if (n == 0 || stack_.empty() || n > top().field_total()) return active.row;
  const Item& it = top().field_def(n);
  return top().row_of(it, top().copy_of(it));
}

int Ui::field_col(int n) {
  if (n == 0 || stack_.empty() || n > top().field_total()) return active.col;
  const Item& it = top().field_def(n);
  return top().col_of(it, top().copy_of(it));
}

int Ui::field_rows(int n) {
  if (n == 0 || stack_.empty() || n > top().field_total()) return 1;
  const Item& it = top().field_def(n);
  // An entry, menu or pass-through without a picture occupies no row.
  if (it.kind == Entry || it.kind == Menu || it.kind == PassThrough) return it.picture.present() ? 1 : 0;
  return 1;
}

int Ui::field_cols(int n) {
  if (n == 0 || stack_.empty() || n > top().field_total()) return active.width;
  const Item& it = top().field_def(n);
  if (it.kind == Bar) return it.width;
  if (it.kind == Pause) return int(it.text.size());
  return it.picture.width;
}

// Changes the screen alone, not a held value or a variable. The text is cut or padded to the
// item's cells, so nothing of a longer earlier value remains.
void Ui::assign(int item, std::string_view value) {
  if (stack_.empty() || item < 0 || item >= int(top().def->items.size())) return;
  Window& w = top();
  const Item& it = w.item(item);
  const int copy = w.copy_of(it);
  put_text(w.row_of(it, copy), w.col_of(it, copy), fit(value, it.cells()), w.normal[std::size_t(item)]);
}

void Ui::assign(int item, std::int64_t value) {
  if (stack_.empty() || item < 0 || item >= int(top().def->items.size())) return;
  const Item& it = top().item(item);
  if (it.picture.present())
    assign(item, std::string_view(format_number(it.picture, value)));
  else
    assign(item, std::string_view(std::to_string(value)));
}

void Ui::assign(int item, const VarRef& value) {
  if (stack_.empty() || item < 0 || item >= int(top().def->items.size())) return;
  const Item& it = top().item(item);
  if (it.picture.present())
    assign(item, std::string_view(format(it.picture, value)));
  else if (value.is_number())
    assign(item, value.number());
  else
    assign(item, std::string_view(value.text()));
}

std::string Ui::display_value(int item) {
  if (stack_.empty() || item < 0 || item >= int(top().def->items.size())) return {};
  Window& w = top();
  const Item& it = w.item(item);
  const int copy = w.copy_of(it);
  // Reads the cells back from the screen, so the result has the width of the item, padding
  // included, and shows whatever was drawn there last.
  return video().text(w.row_of(it, copy), w.col_of(it, copy), it.cells());
}

}  // namespace screen
