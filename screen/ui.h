// The screen framework of one station: its console, clock and speaker, the window stack, and the
// input state shared by every screen (last key, menu choice, alert table, forced hue, insert mode,
// help settings, the active area). One Ui per station; nothing here is process-wide.
// Procedures open their one screen with open_screen, which returns the guard that closes the window
// when the procedure returns, and loop around run_fields.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "platform/speaker.h"
#include "screen/definition.h"
#include "screen/window.h"

namespace screen {

class Ui;

// Closes its window when it goes out of scope, so a window lives exactly as long as the procedure
// that opened it (also when the program ends by ProgramEnd through it).
class [[nodiscard]] WindowGuard {
 public:
  WindowGuard(Ui& ui, std::size_t depth) : ui_(&ui), depth_(depth) {}
  WindowGuard(WindowGuard&& o) noexcept : ui_(o.ui_), depth_(o.depth_) { o.ui_ = nullptr; }
  WindowGuard(const WindowGuard&) = delete;
  WindowGuard& operator=(const WindowGuard&) = delete;
  WindowGuard& operator=(WindowGuard&&) = delete;
  ~WindowGuard();

 private:
  Ui* ui_;
  std::size_t depth_;
};

struct Area {
  int row = 1, col = 1, width = 80;
};

// Window position for a window of rows x cols, given the active area (R, C, W) and the screen's
// optional fixed row and column (0 = absent).
struct Placement {
  int row, col;
};
Placement place_window(const Area& active, int rows, int cols, int fixed_row, int fixed_col);

class Ui {
 public:
  Ui(platform::Console& console, platform::Clock& clock, platform::Speaker& speaker,
     platform::FileSystem* files = nullptr);
  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  platform::Console& console;
  platform::Clock& clock;
  platform::Speaker& speaker;
  platform::FileSystem* files;
  platform::Video& video() { return console.video(); }

  // ---- shared input state ----
  int last_key = 0;          // code of the last key read by any field
  int menu_choice = 0;       // 1-based item chosen when a menu field last completed, 0 none
  bool insert_mode = false;  // global insert/overwrite mode (Ins toggles it)
  int century_pivot = 0;     // typed two-digit years below it mean 20yy, the others 19yy
  Area active;               // the active area

  // ---- windows ----
  // Opens the screen over the current ones: placement, colours, saved area, drawing, fields.
  // `vars` holds the VarRefs for the screen's slots (bound variables and index variables).
  // Without memory for the window the program halts with "INSUFFICIENT MEMORY".
  WindowGuard open_screen(const Screen& s, std::span<const VarRef> vars = {});
  WindowGuard open_screen(const Screen& s, std::initializer_list<VarRef> vars) {
    return open_screen(s, std::span<const VarRef>(vars.begin(), vars.size()));
  }
  bool has_window() const { return !stack_.empty(); }
  std::size_t depth() const { return stack_.size(); }
  Window& top();  // REQUIRES: has_window()

  // Runs the field loop of the top window until a field completes or an alerted key is pressed.
  // Without an open window the program halts with "NO OPEN SCREEN".
  void run_fields();
  // Field of the top window at which run_fields last returned; 0 without window or fields.
  int completed_field() const;
  // The field the next run_fields starts with (top window), 0 without window.
  int current_field() const { return stack_.empty() ? 0 : stack_.back()->current; }
  bool completion_mode() const { return !stack_.empty() && stack_.back()->completion; }
  // Makes the designated field current; selecting the field last completed ends completion mode.
  void select_field(int designator);
  void complete_screen();             // completion mode on, last_key 0
  int resolve(int designator) const;  // designator -> field number of the top window

  // ---- alert table: 16 slots, a code or a range; 0 = empty slot ----
  void alert_key(int a, int b = 0);  // first empty slot; no effect when all 16 are used
  void clear_alerts();
  bool alerted(int key) const;
  // The start of every turn of a screen's loop: the table cleared, then Ctrl-Esc (leave at once)
  // and Ctrl-Enter (complete the screen) alerted, as on every screen of the program.
  void alert_turn_keys();

  // ---- fields ----
  // Shows bound variables in their fields and makes them the held values ([first [, last]]).
  void display_fields(int first = 0, int last = 0);
  // Stores held values into the bound variables.
  void update_fields(int first = 0, int last = 0);
  // Position and size of field n (0: the active area); in a repeat group, of the copy given by the
  // group's index variable.
  int field_row(int n = 0);
  int field_col(int n = 0);
  int field_rows(int n = 0);
  int field_cols(int n = 0);
  // Assigns a display variable (item index in the top screen's table): text padded or cut to its
  // cells, drawn at the copy given by its group's index variable.
  void assign(int item, std::string_view value);
  void assign(int item, std::int64_t value);
  void assign(int item, const VarRef& value);  // through the item's picture when it has one
  // The text in a display variable's cells.
  std::string display_value(int item);
  // A field's held value (current copy), empty when it has none.
  std::string held_value(int n);

  // ---- output ----
  void force_hue(int fg = 7, int bg = 0);  // fg 0-15, +16 blink
  // force_hue with each argument optional: a missing foreground counts as 7 and a missing
  // background as 0; a border colour is set at once, and a call with only the border colour
  // forces no hue.
  struct HueArgs {
    std::optional<int> fg{}, bg{}, border{};
  };
  void force_hue(const HueArgs& args);
  void set_border(int colour) { border_ = colour; }
  int border() const { return border_; }
  void release_hue() { forced_.reset(); }
  std::optional<std::uint8_t> forced_hue() const { return forced_; }
  // Blanks in absolute coordinates; rows/cols 0: as many as fit. Colours kept unless forced.
  void blank_area(int row = 1, int col = 1, int rows = 0, int cols = 0);
  // Writes text at the position (0: the active area's row / column); colours kept unless forced.
  void show_value(int row, int col, std::string_view value);
  void show_value(int row, int col, const VarRef& value, const Picture& pic);
  void place_cursor(int row, int col);
  void hide_cursor();
  void scroll_area(int row, int col, int rows, int cols, int n);
  void sound_beep(int frequency = 150, int hundredths = 16);
  bool sounds_on() const { return sounds_; }
  void set_help(std::string_view file, std::string_view topic = {});
  const std::string& help_file() const { return help_file_; }

  // ---- for the field runners ----
  // Reads one key for the running field: help check (F1 / Shift-F1 with a non-blank topic shows
  // help and reads again), then last_key. `topic` is the field's or menu item's help topic.
  int read_field_key(std::string_view topic);
  // Writes cells with an attribute, the forced hue overriding it.
  void put_text(int row, int col, std::string_view text, std::uint8_t attr);
  void put_attr(int row, int col, int n, std::uint8_t attr);
  std::uint8_t attr_of(std::uint8_t a) const { return forced_ ? *forced_ : a; }
  std::uint8_t selected_of(std::uint8_t a) const;  // forced: its reverse
  // The colour in force (the top window's, or the start-up colour without windows).
  std::uint8_t colour_in_force() const;
  // Shows the help viewer's message box (row 9, column 20, 3 x 40) with a beep, until a key.
  void help_message(std::string_view text);

 private:
  friend class WindowGuard;
  void close_to(std::size_t depth);
  void push_window(const Screen& s, std::span<const VarRef> vars);
  template <class Fn>
  void each_bound_field(int first, int last, Fn fn);

  std::vector<std::unique_ptr<Window>> stack_;
  std::array<std::array<int, 2>, 16> alerts_{};
  std::optional<std::uint8_t> forced_;
  int border_ = -1;
  bool sounds_ = true;
  std::string help_file_, help_topic_;
};

// The Ctrl-Break check: when the console's Ctrl-Break flag is set, clears it and shows the STOP box
// with "Ctrl-Break". Cheap: one poll and one flag test.
void check_break(Ui& ui);

// Every conditional test of a procedure goes through `when`: the Ctrl-Break check, then the value.
//   if (when(ui, ui.last_key == key::Esc)) return;   while (when(ui, true)) { ... }
//   switch (when(ui, ui.completed_field())) { ... }
template <class T>
T when(Ui& ui, T value) {
  check_break(ui);
  return value;
}

}  // namespace screen
