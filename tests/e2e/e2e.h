// Shared pieces of the black-box tests: the real program in tmux at 80x25, where its screens lie
// and what their highlights look like, and a poll on the pane.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"

namespace e2e {

using testsupport::Pane;
using testsupport::Tmux;

// Polls the pane until the test holds (true) or the deadline passes (false).
inline bool wait_pane(Tmux& t, const std::function<bool(const Pane&)>& test, int timeout_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    if (test(t.pane())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Polls until the program has rung at least n bells in all.
inline bool wait_bells(Tmux& t, int n, int timeout_ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (t.bells() < n) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The pane as text, for failure messages.
inline std::string dump(Tmux& t) {
  std::string s;
  for (const std::string& l : t.screen()) s += l + "\n";
  return s;
}

// Colours (background << 4 | foreground).
constexpr int kMainHue = 0x1F, kMainSelected = 0x71;
constexpr int kUsersSelected = 0x76;
constexpr int kReportsSelected = 0x1F;
constexpr int kStopHue = 0x4F;

// The main menu's items on the screen (its window at row 2, column 7).
struct Item {
  int row, col;
  const char* text;
};
constexpr Item kMainItems[] = {{10, 37, "USER MENU"},
                               {12, 35, "COST ANALYSIS"},
                               {14, 34, "PROGRAM CATALOG"},
                               {16, 35, "REPORTS MENU"},
                               {20, 35, "Exit to DOS"}};
constexpr Item kReportsItems[] = {{10, 37, "USER LIST"}, {12, 35, "COST ANALYSIS"}, {14, 35, "PROGRAM LIST"}};

// A cell in the given colours; a blank shows no foreground, so only its background counts.
inline bool coloured(const testsupport::Cell& c, int attr) {
  return c.ch == " " ? c.bg == attr >> 4 : c.attr() == attr;
}

// Which item (1-based) of a menu is shown in its selected colour over its whole text; 0 for none.
template <std::size_t N>
int highlighted(const Pane& p, const Item (&items)[N], int selected) {
  for (std::size_t i = 0; i < N; ++i) {
    const Item& it = items[i];
    const int len = int(std::char_traits<char>::length(it.text));
    if (p.text(it.row, it.col, len) != it.text) continue;
    bool all = true;
    for (int c = it.col; c < it.col + len; ++c) all = all && coloured(p.at(it.row, c), selected);
    if (all) return int(i) + 1;
  }
  return 0;
}

inline bool title_shows(const Pane& p) { return p.contains("Press ENTER to continue"); }
inline bool main_shows(const Pane& p) {
  return p.text(7, 36, 10) == "MAIN  MENU" && !title_shows(p) && highlighted(p, kMainItems, kMainSelected);
}
inline int main_item(const Pane& p) { return main_shows(p) ? highlighted(p, kMainItems, kMainSelected) : 0; }
inline bool users_shows(const Pane& p) { return p.contains("  USERS  MENU  "); }
// The users menu's highlighted item wherever its window is; 0 when it is not shown.
inline int users_item(const Pane& p) {
  const auto [r, c] = p.find("  USERS  MENU  ");
  if (r == 0) return 0;
  const int dr = r - 12, dc = c - 50;
  const Item moved[] = {{14 + dr, 52 + dc, "LIST USERS"}, {16 + dr, 52 + dc, "EDIT USERS"}};
  return highlighted(p, moved, kUsersSelected);
}
inline bool reports_shows(const Pane& p) { return p.text(7, 33, 17) == "  REPORTS  MENU  "; }
inline int reports_item(const Pane& p) {
  return reports_shows(p) ? highlighted(p, kReportsItems, kReportsSelected) : 0;
}
inline bool stop_shows(const Pane& p) { return p.contains("Program Stop"); }
// The STOP box's message line (row 13, columns 18-63), without the blanks around it.
inline std::string stop_message(const Pane& p) {
  std::string s = p.text(13, 18, 46);
  const auto a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Starts at the title screen and goes on with Enter to the main menu, its first item highlighted.
inline bool to_main(Tmux& t) {
  if (!wait_pane(t, title_shows)) return false;
  t.keys({"Enter"});
  return wait_pane(t, [](const Pane& p) { return main_item(p) == 1; });
}

// Moves the main menu's highlight from where it is to item n and waits until it is there.
inline bool main_to(Tmux& t, int n) {
  const int from = main_item(t.pane());
  if (from == 0) return false;
  for (int i = from; i < n; ++i) t.keys({"Down"});
  for (int i = from; i > n; --i) t.keys({"Up"});
  return wait_pane(t, [n](const Pane& p) { return main_item(p) == n; });
}

// Ends the program from the main menu with Esc: exit status 0.
inline void leave_from_main(Tmux& t) {
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0) << dump(t);
}

inline std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A window without a fixed place, found through its title, which starts at (title_row,
// title_col) inside it. Cells are then given inside the window, from 1.
struct Placed {
  int row0 = 0, col0 = 0;
  bool shown = false;
  Placed(const Pane& p, std::string_view title, int title_row, int title_col) {
    const auto [r, c] = p.find(title);
    shown = r != 0;
    row0 = r - title_row, col0 = c - title_col;
  }
  int row(int r) const { return row0 + r; }
  int col(int c) const { return col0 + c; }
  std::string text(const Pane& p, int r, int c, int len) const { return p.text(row(r), col(c), len); }
  std::string field(const Pane& p, int r, int c, int len) const { return trimmed(text(p, r, c, len)); }
  // Whether the cursor stands on row r between columns c and c + len (the cursor may follow
  // the text up to one cell past it).
  bool cursor_in(Tmux& t, int r, int c, int len) const {
    const int y = std::stoi(t.format("#{cursor_y}")) + 1, x = std::stoi(t.format("#{cursor_x}")) + 1;
    return t.format("#{cursor_flag}") == "1" && y == row(r) && x >= col(c) && x <= col(c) + len;
  }
};

// Ctrl-Enter as tmux's extended keys send it.
inline void ctrl_enter(Tmux& t) { t.bytes("\x1b[13;5u"); }

// The whole content of a file ("" when it is missing).
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A folder that outlives the program runs in it (several starts, two stations).
struct Folder {
  testsupport::TempDir temp{"e2e"};
  std::filesystem::path path = temp.path();
  testsupport::TmuxOptions here() const {
    testsupport::TmuxOptions o;
    o.folder = path.string();
    return o;
  }
  std::string read(const std::string& name) const { return slurp(path / name); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// The record files and their key files.
inline const char* const kRecordFiles[] = {"BBSPHONE.DAT", "BBSPHONE.K01", "BBSPHONE.K02", "BBSUSERS.DAT",
                                           "BBSUSERS.K01", "BBSPRGMS.DAT", "BBSPRGMS.K01", "BBSPRGMS.K02"};

// The users table (EDIT USERS) from the main menu; on an empty file its form for an add opens
// over it at once.
inline bool to_usredit(Tmux& t) {
  t.keys({"Enter"});
  if (!wait_pane(t, [](const Pane& p) { return users_item(p) == 1; })) return false;
  t.keys({"Down", "Enter"});
  return wait_pane(
      t, [](const Pane& p) { return p.contains("EDIT  USERS  TABLE") || p.contains("EDIT  USER  FORM"); });
}

// The user list (LIST USERS): a fixed window at row 2, column 6; rows on screen rows 7-19.
inline std::string list_cell(const Pane& p, int n, int col, int len) { return p.text(6 + n, col, len); }
inline std::vector<std::string> list_lasts(const Pane& p) {
  std::vector<std::string> v;
  for (int n = 1; n <= 13 && !trimmed(list_cell(p, n, 9, 20)).empty(); ++n)
    v.push_back(trimmed(list_cell(p, n, 9, 20)));
  return v;
}

// The user list (LIST USERS) from the main menu.
inline bool to_user_list(Tmux& t) {
  t.keys({"Enter"});
  if (!wait_pane(t, [](const Pane& p) { return users_item(p) == 1; })) return false;
  t.keys({"Enter"});
  return t.wait_for("USERS  LIST");
}

// A user typed into the open user form (first and last name, home phone digits, security
// level) and saved with Ctrl-Enter; waits until the form has gone.
struct User {
  std::string first, last, phone, level;
  User(std::string f, std::string l, std::string ph = "", std::string lv = "")
      : first(std::move(f)), last(std::move(l)), phone(std::move(ph)), level(std::move(lv)) {}
};
inline bool fill_user(Tmux& t, const User& u) {
  if (!t.wait_for("EDIT  USER  FORM")) return false;
  t.type(u.first);
  t.keys({"Enter"});
  t.type(u.last);
  if (!u.phone.empty() || !u.level.empty()) {
    for (int i = 0; i < 6; ++i) t.keys({"Enter"});  // last name, addresses, city, state, zip
    t.type(u.phone);
    for (int i = 0; i < 5; ++i) t.keys({"Enter"});  // home phone, other, sysop, board name and number
    t.type(u.level);
  }
  ctrl_enter(t);
  return wait_pane(t, [](const Pane& p) { return !p.contains("EDIT  USER  FORM"); });
}

// Adds users through the users table: the first through the form that an empty table opens by
// itself, the others with Ins. Ends in the table.
inline bool add_users(Tmux& t, const std::vector<User>& users) {
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (i > 0) t.keys({"IC"});
    if (!fill_user(t, users[i])) return false;
  }
  return true;
}

// Adds programs by name through the catalogue: the first through the form that an empty
// catalogue opens by itself, the others with Ins. Ends in the catalogue.
inline bool add_programs(Tmux& t, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) t.keys({"IC"});
    if (!t.wait_for("Record will be Added")) return false;
    t.type(names[i]);
    ctrl_enter(t);
    if (!wait_pane(t, [](const Pane& p) { return !p.contains("EDIT  PROGRAM  FORM"); })) return false;
  }
  return true;
}

}  // namespace e2e
