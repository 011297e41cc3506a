// The real program in tmux at 80x25: what the pane shows, and how it ends.
#include <gtest/gtest.h>

#include "tests/support/tmux.h"

namespace {

TEST(TmuxRun, ShowsTheTitleAndEscEndsWithStatusZero) {
  testsupport::Tmux t;
  ASSERT_TRUE(t.wait_for("ORLEVAN")) << t.row(12);
  EXPECT_NE(t.row(12).find("ORLEVAN - press Esc to leave"), std::string::npos);
  EXPECT_EQ(t.screen().size(), 25u);
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(TmuxRun, CtrlCIsNoInterruptAndKeysArriveSplitOrWhole) {
  testsupport::Tmux t;
  ASSERT_TRUE(t.wait_for("ORLEVAN"));
  t.keys({"C-c"});
  t.bytes("\x1b[A");  // an arrow key as raw bytes: decoded, not taken for Esc
  t.keys({"F1", "Up", "Enter"});
  EXPECT_FALSE(t.wait_exit(300).has_value());  // still running
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
