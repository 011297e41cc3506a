// Runs a program on a pseudo-terminal of its own (80x25 by default), for tests of what it does to
// the terminal: the bytes it writes, the tty modes it leaves, how it ends on signals.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

// The terminal's cursor after a program's output: where the cursor moves, cursor-forward, CR, LF
// and printed characters (autowrap off) place it; CSI ?25h/l show and hide it; CSI n SP q sets
// its shape (0 the terminal's default). Other sequences are passed over.
struct TermCursor {
  int row = 1, col = 1;
  bool visible = true;
  int shape = 0;
  friend bool operator==(const TermCursor&, const TermCursor&) = default;
};
TermCursor cursor_after(std::string_view output);

class PtyRun {
 public:
  // Starts binary (default: the build's orlevan) in folder with exactly the given environment
  // entries ("TERM=xterm"); the pty keeps its default (cooked) modes until the program changes them.
  // With job_control the program runs as the foreground job under a session leader, the way a
  // shell starts it, so SIGTSTP can stop it (a session leader's own group would ignore it).
  // An empty folder means a fresh private one, removed afterwards.
  explicit PtyRun(std::vector<std::string> env, std::string folder = "", std::string binary = "",
                  int rows = 25, int cols = 80, bool job_control = false);
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  void write(std::string_view bytes);
  void signal(int sig);
  // Changes the terminal's size (the kernel sends SIGWINCH to the program).
  void resize(int rows, int cols);
  // Reads output until text has appeared after position `from` (true) or the deadline passes.
  bool wait_output(std::string_view text, int timeout_ms = 10000, std::size_t from = 0);
  // Waits for the program to end: its wait status, or -1 at the deadline (then it is killed).
  int wait_exit(int timeout_ms = 10000);
  // Waits until the program is stopped (SIGTSTP); false at the deadline.
  bool wait_stopped(int timeout_ms = 10000);
  // The pty's modes as `stty -g` prints them.
  std::string stty();

  const std::string& output() const { return out_; }
  std::string modes_before;  // stty() taken before the program started

 private:
  void pump(int timeout_ms);
  int master_ = -1, slave_ = -1, pid_ = -1, target_ = -1;
  std::string slave_name_, out_;
  std::unique_ptr<TempDir> own_folder_;  // the private folder, when none was given
  bool reaped_ = false;
};

}  // namespace testsupport
