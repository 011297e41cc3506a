// The real program in tmux with a print command that never ends: the print window says it runs,
// the time-out (one second here) stops it, and so does Esc; the program goes on and the report
// file is kept. The only test of this in real time, a few seconds long.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/pty.h"
#include "tests/support/tmux.h"

namespace {

TEST(PrintCommandBlackBox, SleepingCommandIsStoppedByTheTimeOutAndByEsc) {
  testsupport::TmuxOptions o;
  o.env = {{"ORLEVAN_PRINT", "sleep 600"}, {"ORLEVAN_PRINT_TIMEOUT", "1"}};
  testsupport::Tmux t(o);
  ASSERT_TRUE(t.wait_for("Press ENTER to continue"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
  t.keys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for("REPORTS  MENU"));

  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Printing with sleep 600 ... Esc stops it"));
  const auto shown = std::chrono::steady_clock::now();
  ASSERT_TRUE(t.wait_for("Stopped after 1 s: sleep 600", 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - shown, std::chrono::seconds(3));
  EXPECT_TRUE(t.wait_for("PRINT FAILED"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("REPORTS  MENU"));

  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Printing with sleep 600 ... Esc stops it"));
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("Stopped (Esc): sleep 600", 3000));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("REPORTS  MENU"));
  EXPECT_TRUE(std::filesystem::is_regular_file(t.folder() + "/USERS.PRN"));
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
}

// The process whose command line is exactly these words, or 0.
int process_running(const std::string& words0) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    const std::string line{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (line == words0) return std::atoi(e.path().filename().c_str());
  }
  return 0;
}

// A program ended by a signal while its print command runs takes the command with it: it would
// otherwise run on, orphaned, in its own process group.
TEST(PrintCommandBlackBox, ProgramEndedBySignalStopsItsPrintCommand) {
  const std::string seconds = "600." + std::to_string(::getpid() % 1000000);  // this test's own
  testsupport::PtyRun p({"TERM=xterm-256color", "PATH=/usr/bin:/bin", "ORLEVAN_PRINT=sleep " + seconds});
  ASSERT_TRUE(p.wait_output("Press ENTER to continue"));
  p.write("\r");
  ASSERT_TRUE(p.wait_output("MAIN  MENU"));
  p.write("\x1b[B\x1b[B\x1b[B\r");
  ASSERT_TRUE(p.wait_output("REPORTS  MENU"));
  const std::size_t from = p.output().size();
  p.write("\r");
  ASSERT_TRUE(p.wait_output("Esc stops it", 10000, from));
  const int pid = process_running(std::string("sleep") + '\0' + seconds + '\0');  // started before the window
  ASSERT_GT(pid, 0);
  const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(fd, 0);
  p.signal(SIGTERM);
  p.wait_exit();
  pollfd w{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&w, 1, 5000), 1) << "the print command still runs";
  ::close(fd);
}

}  // namespace
