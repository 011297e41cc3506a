// The real program in tmux at 80x25: what the pane shows, and how it ends.
#include "tests/support/tmux.h"

#include <gtest/gtest.h>

namespace {

TEST(TmuxRun, ShowsTheTitleAndEscEndsWithStatusZero) {
  testsupport::Tmux t;
  ASSERT_TRUE(t.wait_for("Press ENTER to continue")) << t.row(19);
  bool title = false;
  for (const std::string& line : t.screen()) title = title || line.find("ORLEVAN") != std::string::npos;
  EXPECT_TRUE(title);
  EXPECT_EQ(t.screen().size(), 25u);
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(TmuxRun, CtrlCIsNoInterruptAndKeysArriveSplitOrWhole) {
  testsupport::Tmux t;
  ASSERT_TRUE(t.wait_for("Press ENTER to continue"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
  t.keys({"C-c"});
  t.bytes("\x1b[A");  // an arrow key as raw bytes: decoded, not taken for Esc
  t.keys({"F1", "Down"});
  EXPECT_FALSE(t.wait_exit(300).has_value());  // still running
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("Ctrl-Break"));  // the menu returned control to MAIN
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
