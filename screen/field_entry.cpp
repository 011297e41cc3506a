// Entry fields: the editor (screen::Editor) owns the edit text; this runner draws it in the field's
// selected colour, keeps the cursor on it, and stores the text into the held value and the bound
// variable when the field completes.
#include "screen/field_runners.h"

namespace screen {

namespace {

// Num Lock on while the cursor is in the field, off again after; a forced insert or overwrite mode
// gives the global mode back when the field is left.
class FieldModes {
 public:
  FieldModes(Ui& ui, const FieldAttrs& a)
      : ui_(ui), num_lock_(a.num_lock), forced_(a.insert || a.overwrite), global_(ui.insert_mode) {
    if (num_lock_) ui_.console.set_num_lock(true);
  }
  ~FieldModes() {
    if (num_lock_) ui_.console.set_num_lock(false);
    if (forced_) ui_.insert_mode = global_;
  }
  FieldModes(const FieldModes&) = delete;
  FieldModes& operator=(const FieldModes&) = delete;

 private:
  Ui& ui_;
  bool num_lock_, forced_, global_;
};

}  // namespace

Outcome run_entry(FieldRun& f) {
  Ui& ui = f.ui;
  const Item& it = f.item;
  const VarRef* var = f.var();
  const std::uint8_t normal = f.win.normal[std::size_t(f.state.item)];
  const std::uint8_t selected = ui.selected_of(f.win.selected[std::size_t(f.state.item)]);
  std::string start = f.held() ? *f.held()
                      : var    ? format(it.picture, *var)
                               : std::string(it.picture.width, ' ');
  FieldModes modes(ui, it.attrs);
  auto make_editor = [&] {
    return Editor::make(it.picture, start, it.attrs, ui.insert_mode, var && var->is_number(),
                        ui.century_pivot);
  };
  auto editor = make_editor();
  auto draw = [&](std::uint8_t attr) { ui.put_text(f.row, f.col, editor->visible(), attr); };
  auto leave = [&](Outcome out) {
    draw(normal);
    ui.hide_cursor();
    return out;
  };
  for (;;) {
    draw(selected);
    ui.place_cursor(f.row, f.col + editor->cursor());
    ui.video().cursor.shape =
        editor->insert_mode() ? platform::CursorShape::Block : platform::CursorShape::Underline;
    EditResult r;
    if (f.completion()) {
      r = EditResult::Complete;
    } else {
      const int k = ui.read_field_key(it.help);
      if (ui.alerted(k)) {
        f.held() = editor->text();  // kept as typed, not stored
        return leave(Outcome::Alert);
      }
      r = editor->key(k);
    }
    switch (r) {
      case EditResult::Continue:
        break;
      case EditResult::Refused:
        ui.sound_beep();
        break;
      case EditResult::Backward:
        // The edit is discarded: the field shows what it held when it was entered.
        editor = make_editor();
        return leave(Outcome::Backward);
      case EditResult::Complete:
        if (!editor->finish()) {
          // Required and blank: flash the field, then edit on.
          ui.put_text(f.row, f.col, std::string(std::size_t(it.picture.width), char(0xDB)), selected);
          ui.sound_beep();
          f.win.completion = false;
          break;
        }
        f.held() = editor->text();
        if (var) store(it.picture, *f.held(), *var, ui.century_pivot);
        return leave(Outcome::Complete);
    }
  }
}

}  // namespace screen
