#include "screen/stop.h"

#include <algorithm>
#include <vector>

#include "platform/program_end.h"
#include "screen/box.h"

namespace screen {

namespace key = platform::key;
using platform::Cell;

namespace {

// Saves a rectangle of cells and the cursor, and puts them back when it goes.
class SavedArea {
 public:
  SavedArea(platform::Video& v, int row, int col, int rows, int cols)
      : v_(v), row_(row), col_(col), rows_(rows), cols_(cols), cursor_(v.cursor) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) cells_.push_back(v.get(row + r, col + c));
  }
  ~SavedArea() {
    std::size_t k = 0;
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) v_.put(row_ + r, col_ + c, cells_[k++]);
    v_.cursor = cursor_;
  }
  SavedArea(const SavedArea&) = delete;
  SavedArea& operator=(const SavedArea&) = delete;

 private:
  platform::Video& v_;
  int row_, col_, rows_, cols_;
  platform::Cursor cursor_;
  std::vector<Cell> cells_;
};

void put(platform::Video& v, int row, int col, std::string_view s, std::uint8_t attr) {
  for (int c = 0; c < int(s.size()); ++c) v.put(row, col + c, {std::uint8_t(s[std::size_t(c)]), attr});
}

// A double-line frame filled with blanks.
void frame(platform::Video& v, int row, int col, int rows, int cols, std::uint8_t attr) {
  for (int r = 0; r < rows; ++r) {
    std::string line(std::size_t(cols), ' ');
    const bool edge = r == 0 || r == rows - 1;
    if (edge) std::fill(line.begin(), line.end(), cp437::kHoriz);
    line.front() = r == 0 ? cp437::kTopLeft : r == rows - 1 ? cp437::kBottomLeft : cp437::kVert;
    line.back() = r == 0 ? cp437::kTopRight : r == rows - 1 ? cp437::kBottomRight : cp437::kVert;
    put(v, row + r, col, line, attr);
  }
}

std::string trim(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

constexpr int kRow = 10, kCol = 16, kRows = 7, kCols = 50;
constexpr std::uint8_t kAttr = 0x4F;  // white on red
constexpr std::string_view kPrompt = "Press Esc to quit program, Enter to continue";

void show_box(Ui& ui, const std::string& line) {
  auto& v = ui.video();
  ui.console.set_ctrl_break(false);  // a pending Ctrl-Break is forgotten
  const int remembered = ui.last_key;
  SavedArea saved(v, kRow, kCol, kRows, kCols);
  frame(v, kRow, kCol, kRows, kCols, kAttr);
  const std::string title = "Program Stop  " + std::string(kVersion);
  put(v, kRow + 1, kCol + (51 - int(title.size())) / 2, title, kAttr);
  put(v, kRow + 3, 18 + (47 - int(line.size())) / 2, line, kAttr);
  put(v, kRow + 5, 18 + (47 - int(kPrompt.size())) / 2, kPrompt, kAttr);
  v.cursor.visible = false;
  for (;;) {
    // Short waits, so that a Ctrl-Break while the box shows ends the program at once.
    const int k = ui.console.read_key(250);
    if (ui.console.ctrl_break()) throw platform::ProgramEnd{0};
    if (k == key::None) continue;
    if (k == key::Esc || k == key::CtrlEsc || k == key::CtrlQ) throw platform::ProgramEnd{0};
    if (k == key::Enter || k == key::CtrlEnter) break;
    ui.sound_beep();
  }
  ui.last_key = remembered;
}

}  // namespace

std::string stop_line(std::string_view message, bool quote) {
  std::string s;
  s.reserve(message.size() + 2);
  if (quote) s += '\'';
  s.append(message);
  if (quote) s += '\'';
  if (s.size() > 46) s.resize(46);
  return trim(s);
}

void stop(Ui& ui, std::string_view message) { show_box(ui, stop_line(message)); }
void stop(Ui& ui) { show_box(ui, stop_line("NO REASON GIVEN", false)); }
void stop_unquoted(Ui& ui, std::string_view line) { show_box(ui, stop_line(line, false)); }

void check_break(Ui& ui) {
  ui.console.poll();
  if (!ui.console.ctrl_break()) return;
  ui.console.set_ctrl_break(false);
  stop_unquoted(ui, "Ctrl-Break");
}

void halt_window(Ui& ui, const std::string* lines, std::size_t count) {
  constexpr int kHRow = 8, kHCol = 10, kHRows = 12, kHCols = 63;
  auto& v = ui.video();
  frame(v, kHRow, kHCol, kHRows, kHCols, kAttr);
  const std::string title = " Program Halt ";
  put(v, kHRow, kHCol + (kHCols - int(title.size())) / 2, title, kAttr);
  for (std::size_t i = 0; i < count && i < std::size_t(kHRows - 2); ++i)
    put(v, kHRow + 1 + int(i), kHCol + 2, std::string_view(lines[i]).substr(0, kHCols - 4), kAttr);
  v.cursor.visible = false;
  ui.console.read_key();
  throw platform::ProgramEnd{255};
}

void halt_window(Ui& ui, std::initializer_list<std::string_view> lines) {
  std::vector<std::string> l(lines.begin(), lines.end());
  halt_window(ui, l.data(), l.size());
}

}  // namespace screen
