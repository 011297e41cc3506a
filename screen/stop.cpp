/*
 * Draws modal message boxes straight onto the video cells and turns the answer into a return or a
 * platform::ProgramEnd exception. The stop functions and check_break prepare a line with stop_line
 * and pass it to show_box, which covers part of the screen, waits for an accepted key and uncovers
 * it again. The halt window never returns, so it saves nothing of what it covers.
 */
#include "screen/stop.h"

#include <vector>

#include "platform/program_end.h"
#include "platform/version.h"
#include "screen/box.h"
#include "screen/saved_area.h"
#include "screen/text.h"

namespace screen {

namespace key = platform::key;
using platform::Cell;

namespace {

void put(platform::Video& v, int row, int col, std::string_view s, std::uint8_t attr) {
  for (int c = 0; c < int(s.size()); ++c) v.put(row, col + c, {std::uint8_t(s[std::size_t(c)]), attr});
}

// The box takes columns 16 to 65 and its text columns 18 to 63, which leaves two columns on each
// side for frame and margin.
constexpr int kRow = 10, kCol = 16, kRows = 7, kCols = 50;
constexpr int kLineCol = 18, kLineWidth = 46;  // the message and the prompt, inside the margins
constexpr std::uint8_t kAttr = 0x4F;           // white on red
constexpr std::string_view kPrompt = "Press Esc to quit program, Enter to continue";

// The writer of the boxes' frames: white on red, whatever hue is forced.
auto in(platform::Video& v) {
  // The lambda holds the video by reference, so it must not outlive it.
  return [&v](int row, int col, std::string_view s) { put(v, row, col, s, kAttr); };
}

void show_box(Ui& ui, const std::string& line) {
  auto& v = ui.video();
  ui.console.set_ctrl_break(false);  // a pending Ctrl-Break is forgotten
  const int remembered = ui.last_key;
  // Taken before the first cell is drawn and before the cursor is hidden; its destructor puts both
  // back when the function returns or throws.
  const SavedArea saved(v, kRow, kCol, kRows, kCols);
  put_frame<kCols>(in(v), kRow, kCol, kRows);
  const std::string title = "Program Stop  v" + std::string(platform::kVersion);
  put(v, kRow + 1, kCol + centre_offset(int(title.size()), kCols), title, kAttr);
  put(v, kRow + 3, kLineCol + centre_offset(int(line.size()), kLineWidth), line, kAttr);
  // The prompt has 44 characters in 46 columns, so it starts one column in, at column 19.
  put(v, kRow + 5, kLineCol + centre_offset(int(kPrompt.size()), kLineWidth), kPrompt, kAttr);
  v.cursor.visible = false;
  for (;;) {
    // Short waits, so that a Ctrl-Break while the box shows ends the program at once.
    const int k = ui.console.read_key(250);
    // Tested before the timeout check, since a wait that ends without a key must still notice the
    // break.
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
  // The cut comes after the quoting, so 50 characters in quotes keep the opening quote and 45
  // characters and lose the closing quote. Blanks inside the quotes survive the trim.
  if (s.size() > std::size_t(kLineWidth)) s.resize(std::size_t(kLineWidth));
  return std::string(trim_blanks(s));
}

void stop(Ui& ui, std::string_view message) { show_box(ui, stop_line(message)); }
void stop(Ui& ui) { show_box(ui, stop_line("NO REASON GIVEN", false)); }
void stop_unquoted(Ui& ui, std::string_view line) { show_box(ui, stop_line(line, false)); }

// Returns when no break is pending or when the user chooses to continue; otherwise ProgramEnd
// passes through to the caller.
void check_break(Ui& ui) {
  ui.console.poll();
  if (!ui.console.ctrl_break()) return;
  ui.console.set_ctrl_break(false);
  stop_unquoted(ui, "Ctrl-Break");
}

void halt_window(Ui& ui, const std::string* lines, std::size_t count) {
  constexpr int kHRow = 8, kHCol = 10, kHRows = 12, kHCols = 63;
  auto& v = ui.video();
  put_frame<kHCols>(in(v), kHRow, kHCol, kHRows);
  constexpr std::string_view title = " Program Halt ";
  put(v, kHRow, kHCol + centre_offset(int(title.size()), kHCols, OddBlank::After), title, kAttr);
  // Ten lines fit inside the frame, each cut to 59 characters; further lines are not shown.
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
