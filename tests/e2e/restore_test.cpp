// The real program on a pseudo-terminal: every way out puts the tty back as it was found, and the
// output ends by leaving the alternate screen with the cursor shown. No terminal: exit status 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"

namespace {

using testsupport::PtyRun;

// The tests that check colours, refusals or other terminal types pass their own list instead, so
// these entries carry no COLORTERM.
const std::vector<std::string> kEnv = {"TERM=xterm-256color", "PATH=/usr/bin:/bin"};

// The program's ordinary way out: Esc leaves the title screen for the main menu, and Esc on the
// main menu ends the program. The pause keeps the two from arriving as one Esc Esc (Ctrl-Esc).
void leave(PtyRun& p) {
  p.write("\x1b");
  // Used only as a pause of up to 300 ms: the program should still be running, so the result is
  // ignored.
  p.wait_exit(300);
  p.write("\x1b");
}

// Call this only after the program has ended, because the last check looks at the very end of the
// output and would fail while more could still come.
void expect_restored(PtyRun& p, const char* how) {
  EXPECT_EQ(p.stty(), p.modes_before) << how;
  const std::string& out = p.output();
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos) << how;
  // The cursor may be hidden and shown many times during a run, so only the last of each counts:
  // the final show has to come after the final hide.
  EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l")) << how;
  const std::string tail = "\x1b[?1049l";
  // Nothing may follow the switch back, since later text would land on the user's own screen.
  EXPECT_TRUE(out.size() >= tail.size() && out.ends_with(tail)) << how;
}

// One way to end the program. Each signal row expects death by the same signal it sends, so a
// program that caught SIGTERM and then exited normally would fail its row.
struct Exit {
  const char* how;
  int signal;       // sent to end it, or 0 for Esc
  int want_signal;  // the signal it dies of, or 0 for a normal exit with status 0
};

TEST(TerminalRestore, EveryExitPathRestoresTheTty) {
  const Exit kExits[] = {{"Esc", 0, 0},
                         {"SIGTERM", SIGTERM, SIGTERM},
                         {"SIGHUP", SIGHUP, SIGHUP},
                         {"SIGQUIT", SIGQUIT, SIGQUIT},
                         {"SIGSEGV", SIGSEGV, SIGSEGV},
                         // Passed on by the guard of the file mappings, which takes bus errors first.
                         {"SIGBUS", SIGBUS, SIGBUS}};
  for (const Exit& e : kExits) {
    PtyRun p(kEnv);
    // The title proves that the program has set up the terminal. A signal sent earlier could end
    // it before there was anything to restore.
    ASSERT_TRUE(p.wait_output("ORLEVAN")) << e.how;
    // Without this check, a program that never changed the modes would pass the comparison after
    // its exit.
    EXPECT_NE(p.stty(), p.modes_before) << e.how << ": raw mode while running";
    if (e.signal)
      p.signal(e.signal);
    else
      leave(p);
    // This is the raw status from the system, not an exit code, so the macros below have to take
    // it apart.
    const int status = p.wait_exit();
    if (e.want_signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == e.want_signal) << e.how << " " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << e.how << " " << status;
    }
    expect_restored(p, e.how);
  }
}

TEST(TerminalRestore, SuspendRestoresAndContinueReentersRawModeAndRedraws) {
  PtyRun p(kEnv, "", "", 25, 80, /*job_control=*/true);
  ASSERT_TRUE(p.wait_output("ORLEVAN"));
  // The modes of the running program, kept because the state after SIGCONT must equal these and
  // not the modes found at the start.
  const std::string raw = p.stty();
  p.signal(SIGTSTP);
  // The modes may be read only once the stop is confirmed, as the program restores them between
  // receiving the signal and stopping.
  ASSERT_TRUE(p.wait_stopped());
  EXPECT_EQ(p.stty(), p.modes_before);
  // The title is already in the output from the first drawing. Searching from this length on
  // accepts only a new one.
  const std::size_t mark = p.output().size();
  p.signal(SIGCONT);
  EXPECT_TRUE(p.wait_output("ORLEVAN", 10000, mark)) << "redrawn after continuing";
  EXPECT_EQ(p.stty(), raw);
  leave(p);
  const int status = p.wait_exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expect_restored(p, "after a suspend");
}

// In a form the cursor shows in its field; after a stop and a continue it is back as it was,
// visible, in its shape and place, before any key is pressed.
TEST(TerminalRestore, ContinueBringsTheCursorBackWithoutAKey) {
  PtyRun p(kEnv, "", "", 25, 80, /*job_control=*/true);
  ASSERT_TRUE(p.wait_output("ENTER to continue")) << p.output();
  p.write("\r");  // the title screen, then USER MENU, then EDIT USERS: the empty file opens the form
  ASSERT_TRUE(p.wait_output("USER MENU"));
  p.write("\r");
  ASSERT_TRUE(p.wait_output("EDIT USERS"));
  p.write("\x1b[B\r");
  ASSERT_TRUE(p.wait_output("Record will be Added"));
  p.wait_exit(300);  // let the form finish drawing
  const testsupport::TermCursor before = testsupport::cursor_after(p.output());
  // Visibility and shape are checked first, because a cursor that never showed would also be equal
  // before and after.
  EXPECT_TRUE(before.visible);
  EXPECT_NE(before.shape, 0);
  p.signal(SIGTSTP);
  ASSERT_TRUE(p.wait_stopped());
  const std::size_t mark = p.output().size();
  p.signal(SIGCONT);
  ASSERT_TRUE(p.wait_output("Record will be Added", 10000, mark));
  p.wait_exit(300);
  // The cursor state is worked out from the whole output, stop and continue included; the mark
  // only shortens the failure message.
  EXPECT_EQ(testsupport::cursor_after(p.output()), before) << p.output().substr(mark);
  p.signal(SIGTERM);
  p.wait_exit();
}

TEST(TerminalRestore, SigintAndCtrlCAreCtrlBreakNotAnEnd) {
  PtyRun p(kEnv);
  ASSERT_TRUE(p.wait_output("ORLEVAN"));
  p.signal(SIGINT);
  p.write("\x03");
  // A result of -1 means that the wait ran out with the program still alive, which is what both
  // forms of Ctrl-Break must leave.
  EXPECT_EQ(p.wait_exit(300), -1) << "still running";
  leave(p);
  const int status = p.wait_exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(TerminalRestore, NoUsableTerminalExitsWithStatus2AndDrawsNothing) {
  namespace fs = std::filesystem;
  const testsupport::TempDir temp("noterm");
  const fs::path& dir = temp.path();
  for (const char* term : {"TERM=dumb", "PATH=/bin"}) {  // dumb, and TERM unset
    PtyRun p({term}, dir.string());
    const int status = p.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << term;
    EXPECT_NE(p.output().find("TERM"), std::string::npos) << term;
    EXPECT_EQ(p.output().find('\x1b'), std::string::npos) << term << ": nothing drawn";
    // The terminal may turn the line end into CR LF, but that still holds one newline, so the
    // count works either way.
    EXPECT_EQ(std::count(p.output().begin(), p.output().end(), '\n'), 1) << "one line";
  }
  // TERM is good here, so only the input can be refused. The order of the redirections matters:
  // errors go to the captured pipe first, then ordinary output is dropped.
  const std::string cmd = "cd " + testsupport::shell_quote(dir.string()) + " && TERM=xterm " +
                          testsupport::shell_quote(ORLEVAN_BINARY) +
                          " </dev/null 2>&1 >/dev/null; echo \"status $?\"";
  const std::string out = testsupport::run_command(cmd);
  EXPECT_NE(out.find("standard input is not a terminal"), std::string::npos) << out;
  EXPECT_NE(out.find("status 2"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_empty(dir)) << "no files touched";
}

TEST(TerminalRestore, AnArgumentStopsTheStartWithStatus2AndTouchesNoFile) {
  namespace fs = std::filesystem;
  const testsupport::TempDir temp("args");
  const fs::path here = temp.path() / "here", folder = temp.path() / "folder";
  fs::create_directories(here);
  fs::create_directories(folder);
  // Seen from "here", the first names nothing, the second names an existing folder and the third
  // looks like an option; all three must be refused alike.
  for (const char* args : {"folder", "../folder", "-h"}) {
    const std::string out = testsupport::run_command(
        "cd " + testsupport::shell_quote(here.string()) + " && TERM=xterm " +
        testsupport::shell_quote(ORLEVAN_BINARY) + " " + args + " 2>&1 >/dev/null; echo \"status $?\"");
    // Position 0 means the message comes before anything else.
    EXPECT_EQ(out.find("orlevan: takes no arguments; start it in the folder of its files"), 0u) << out;
    EXPECT_NE(out.find("\nstatus 2"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << "one line, then the status";
  }
  EXPECT_TRUE(fs::is_empty(here)) << "no files touched";
  EXPECT_TRUE(fs::is_empty(folder)) << "nor in the folder named";
}

TEST(TerminalRestore, AnEnvironmentValueNotAllowedStopsTheStartWithStatus2AndTouchesNoFile) {
  namespace fs = std::filesystem;
  const testsupport::TempDir temp("badenv");
  const fs::path& dir = temp.path();
  // The second field is text the error message must contain. The value 5 has one digit too few,
  // 2026 two too many, and 0 lies just below the lowest time-out.
  const struct {
    const char* entry;
    const char* names;
  } kBad[] = {
      {"ORLEVAN_CENTURY_PIVOT=5", "ORLEVAN_CENTURY_PIVOT must be two digits, 00 to 99"},
      {"ORLEVAN_CENTURY_PIVOT=2026", "ORLEVAN_CENTURY_PIVOT"},
      {"ORLEVAN_COLOURS=bright", "ORLEVAN_COLOURS must be 16, 256 or 24bit"},
      {"ORLEVAN_PRINT_TIMEOUT=0", "ORLEVAN_PRINT_TIMEOUT must be a whole number of seconds, 1 to 86400"}};
  for (const auto& b : kBad) {
    PtyRun p({"TERM=xterm-256color", b.entry}, dir.string());
    const int status = p.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << b.entry;
    EXPECT_NE(p.output().find(b.names), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find('\x1b'), std::string::npos) << b.entry << ": nothing drawn";
    EXPECT_EQ(std::count(p.output().begin(), p.output().end(), '\n'), 1) << "one line";
    // The refusal must come without leaving the terminal in raw mode.
    EXPECT_EQ(p.stty(), p.modes_before) << b.entry;
  }
  EXPECT_TRUE(fs::is_empty(dir)) << "no files touched";
}

}  // namespace

namespace {

TEST(TerminalSetup, ColoursFollowColortermAndTheLinuxConsoleGetsItsDialect) {
  {
    PtyRun p({"TERM=xterm", "COLORTERM=truecolor"});
    ASSERT_TRUE(p.wait_output("ORLEVAN"));
    EXPECT_NE(p.output().find("48;2;0;0;170"), std::string::npos) << "blue background in 24-bit";
    // The two queries go out together: terminals commonly answer the second, so its answer
    // arriving alone shows that the first is not understood.
    EXPECT_NE(p.output().find("\x1b[?u\x1b[c"), std::string::npos) << "keyboard protocol query";
    leave(p);
    EXPECT_EQ(p.wait_exit(), 0);
  }
  {
    PtyRun p({"TERM=linux"});
    ASSERT_TRUE(p.wait_output("ORLEVAN"));
    EXPECT_NE(p.output().find(";44"), std::string::npos) << "blue background in 16 colours";
    EXPECT_EQ(p.output().find("\x1b[?1049h"), std::string::npos) << "no alternate screen there";
    EXPECT_EQ(p.output().find("\x1b[?u"), std::string::npos) << "no queries";
    leave(p);
    EXPECT_EQ(p.wait_exit(), 0);
    // With no alternate screen to leave, the program resets the colours, moves the cursor home and
    // clears the screen.
    EXPECT_TRUE(p.output().ends_with("\x1b[0m\x1b[H\x1b[2J")) << "left clean";
    EXPECT_EQ(p.stty(), p.modes_before);
  }
}

}  // namespace

namespace {

TEST(TerminalSetup, KeyboardProtocolFollowsTheTerminalsAnswers) {
  {
    PtyRun p(kEnv);
    ASSERT_TRUE(p.wait_output("ORLEVAN"));
    // Both queries are answered, the first with flags 0, so the program switches the protocol on
    // with flag 1.
    p.write("\x1b[?0u\x1b[?62;22c");  // a terminal with the CSI-u protocol
    EXPECT_TRUE(p.wait_output("\x1b[>1u"));
    leave(p);
    EXPECT_EQ(p.wait_exit(), 0);
    const std::string& out = p.output();
    EXPECT_EQ(out.find("\x1b[>4;1m"), std::string::npos);
    // Terminals with this protocol keep separate flags for each screen, so the pop must come while
    // the alternate screen is still active. A missing pop gives npos, the largest value, and fails
    // too.
    EXPECT_LT(out.rfind("\x1b[<u"), out.rfind("\x1b[?1049l")) << "popped before leaving";
  }
  {
    PtyRun p(kEnv);
    ASSERT_TRUE(p.wait_output("ORLEVAN"));
    // With no answer to the first query, the program falls back to xterm's modified-key setting,
    // which it must undo on leaving.
    p.write("\x1b[?62;22c");  // device attributes only
    EXPECT_TRUE(p.wait_output("\x1b[>4;1m"));
    leave(p);
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_NE(p.output().find("\x1b[>4m"), std::string::npos);
    EXPECT_EQ(p.stty(), p.modes_before);
  }
}

TEST(TerminalSetup, TooSmallWindowWaitsForAResizeAndCtrlLRedraws) {
  // One row short of the 25 needed, so only the size message may appear.
  PtyRun p(kEnv, "", "", 24, 80);
  ASSERT_TRUE(p.wait_output("at least 80x25"));
  EXPECT_EQ(p.output().find("ORLEVAN"), std::string::npos);
  p.resize(25, 80);
  ASSERT_TRUE(p.wait_output("ORLEVAN"));
  std::size_t mark = p.output().size();
  p.write("\x0c");
  EXPECT_TRUE(p.wait_output("ORLEVAN", 10000, mark)) << "Ctrl-L sends the screen again";
  mark = p.output().size();
  p.resize(30, 100);
  EXPECT_TRUE(p.wait_output("\x1b[2J", 10000, mark)) << "larger: cleared and drawn again";
  leave(p);
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(TerminalSetup, KeysTypedWhileTooSmallAreDiscardedButCtrlCIsCtrlBreak) {
  PtyRun p(kEnv, "", "", 24, 80);
  ASSERT_TRUE(p.wait_output("at least 80x25"));
  p.write("\x1b");  // would leave the title screen
  EXPECT_EQ(p.wait_exit(300), -1) << "still running";
  p.write("\x03");
  EXPECT_EQ(p.wait_exit(300), -1) << "still running";
  // Taken before the resize, so that the title has to be drawn after it.
  const std::size_t mark = p.output().size();
  p.resize(25, 80);
  ASSERT_TRUE(p.wait_output("Press ENTER to continue", 10000, mark)) << "still the title screen";
  // The Esc was dropped but the Ctrl-Break was remembered, and it shows only now that the title
  // screen takes a key.
  p.write("\r");  // the title screen goes on and notices the Ctrl-Break
  EXPECT_TRUE(p.wait_output("Ctrl-Break", 10000, mark));
  p.write("\x1b");  // Esc in the STOP box ends the program
  EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
