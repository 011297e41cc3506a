// Runs the real build/orlevan in tmux on a private server, for black-box tests: start it in a folder
// at 80x25 with a given TERM, send keys, read the pane, wait for a text, get the exit status.
// Nothing of the user's tmux is used: own socket, own configuration, killed on destruction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

// One cell of the pane: its character (UTF-8) and its colours in PC numbering (0-15, 0-7).
struct Cell {
  std::string ch = " ";
  int fg = 7, bg = 0;
  int attr() const { return bg << 4 | fg; }
};

// The pane cell by cell, as capture-pane shows it with its colours; rows and columns from 1.
struct Pane {
  std::vector<std::vector<Cell>> rows;
  const Cell& at(int row, int col) const;  // a blank cell outside the pane
  std::string text(int row, int col, int len) const;
  int attr(int row, int col) const { return at(row, col).attr(); }
  bool contains(std::string_view s) const;
  // Row and column of the first cell where s starts ({0, 0} when it is not shown).
  std::pair<int, int> find(std::string_view s) const;
};
// Decodes capture-pane -e output (SGR state carries on from row to row).
Pane parse_pane(std::string_view captured, int rows, int cols);

struct TmuxOptions {
  std::string folder;                                    // working directory; default: a fresh private one
  std::string term = "xterm-256color";                   // TERM inside the pane
  std::vector<std::pair<std::string, std::string>> env;  // more environment for the program
  std::string binary;  // default: $ORLEVAN_TEST_BINARY, else the build's orlevan (ORLEVAN_BINARY)
  int cols = 80, rows = 25;
  bool extended_keys = true;  // tmux passes Ctrl-Enter etc. distinctly
};

class Tmux {
 public:
  explicit Tmux(TmuxOptions opts = {});
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Keys by tmux name ("Escape", "Enter", "C-c", "Up", "F1", "M-a") or literal text.
  void keys(std::initializer_list<std::string_view> names);
  void type(std::string_view text);  // literal characters
  void bytes(std::string_view raw);  // exact bytes (send-keys -H)

  // The pane as rows lines of text (attributes as escape sequences with attributes = true).
  std::vector<std::string> screen(bool attributes = false);
  Pane pane();
  std::string row(int r);  // 1-based
  // Polls the pane until text appears (true) or the deadline passes (false).
  bool wait_for(std::string_view text, int timeout_ms = 10000);
  // Polls until the program has ended; its exit status, or nullopt at the deadline.
  std::optional<int> wait_exit(int timeout_ms = 10000);
  // The program's process id (for signals), or 0.
  int pid();
  // Bells the program rang so far (counted by a tmux hook).
  int bells();
  // A tmux format of the pane ("#{alternate_on}"); the pane outlives the program, so the terminal
  // state it left can be read after wait_exit.
  std::string format(std::string_view fmt);

  const std::string& dir() const { return dir_; }        // private temporary folder of this session
  const std::string& folder() const { return folder_; }  // where the program runs

 private:
  std::string tmux(const std::string& args);  // runs tmux on our socket, returns its stdout
  TempDir temp_{"tmux"};
  std::string socket_, dir_ = temp_.string(), folder_;
  int rows_ = 25, cols_ = 80;
};

// Runs a shell command and returns its standard output.
std::string run_command(const std::string& cmd);
// Quotes s for the shell.
std::string shell_quote(std::string_view s);

}  // namespace testsupport
