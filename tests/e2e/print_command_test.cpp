// The real program in tmux with a print command that never ends: the print window says it runs,
// the time-out (one second here) stops it, and so does Esc; the program goes on and the report
// file is kept. The only test of this in real time, a few seconds long.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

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

}  // namespace
