// The real program with the environment a sysop sets: a two-digit year after the century pivot is
// stored in 20yy, and a 256-colour terminal without COLORTERM gets the PC's brown from its palette.
#include <gtest/gtest.h>

#include <string>

#include "data/station.h"
#include "platform/clock.h"
#include "tests/e2e/e2e.h"
#include "tests/support/pty.h"

namespace {

using namespace e2e;

TEST(Everyday, ATwoDigitYearBelowTheCenturyPivotIsStoredIn20yy) {
  Folder dir;
  {
    testsupport::TmuxOptions o = dir.here();
    o.env = {{"ORLEVAN_CENTURY_PIVOT", "50"}};
    Tmux t(o);
    ASSERT_TRUE(to_main(t)) << dump(t);
    ASSERT_TRUE(to_usredit(t)) << dump(t);
    ASSERT_TRUE(t.wait_for("EDIT  USER  FORM")) << dump(t);
    t.type("Mary");
    t.keys({"Enter"});
    t.type("Smith");
    for (int i = 0; i < 13; ++i) t.keys({"Enter"});  // on to the subscription's end
    t.type("120126");
    ASSERT_TRUE(t.wait_for("12/01/26")) << dump(t);
    ctrl_enter(t);
    ASSERT_TRUE(wait_pane(t, [](const Pane& p) { return !p.contains("EDIT  USER  FORM"); })) << dump(t);
    t.keys({"Escape"});  // the table, then the users menu
    ASSERT_TRUE(wait_pane(t, users_shows)) << dump(t);
    t.keys({"Escape"});
    ASSERT_TRUE(wait_pane(t, main_shows)) << dump(t);
    leave_from_main(t);
  }
  data::ThrowingHost host(platform::real_file_system(), platform::real_clock());
  data::Station s(host, {.sync = false}, dir.path.string());
  s.SHARE(s.BBS());
  s.GET(s.BBS(), 1);
  ASSERT_EQ(s.ERRORCODE(), 0);
  EXPECT_EQ(data::bbs::LNAME.text(s.BBS().data()).substr(0, 5), "SMITH");
  EXPECT_EQ(data::bbs::SUBDATE.number(s.BBS().data()), 82518);  // 1 December 2026, not 1926 (45993)
}

// The users menu is white on brown (6F), its items brown on light grey when highlighted (76):
// brown is entry 130 of the 256-colour palette, sent as such and not as the terminal's own colour 3.
TEST(Everyday, A256ColourTerminalWithoutColortermDrawsBrownFromItsPalette) {
  testsupport::PtyRun p({"TERM=xterm-256color", "PATH=/usr/bin:/bin"});
  ASSERT_TRUE(p.wait_output("ENTER to continue"));
  p.write("\r");
  ASSERT_TRUE(p.wait_output("USER MENU"));
  const std::size_t mark = p.output().size();
  p.write("\r");
  ASSERT_TRUE(p.wait_output("USERS  MENU", 10000, mark));
  p.wait_exit(300);
  const std::string menu = p.output().substr(mark);
  EXPECT_NE(menu.find("48;5;130"), std::string::npos) << "brown background";
  EXPECT_NE(menu.find("38;5;130"), std::string::npos) << "brown letters of the highlighted item";
  EXPECT_EQ(menu.find(";43m"), std::string::npos) << "no 16-colour brown";
  EXPECT_EQ(menu.find("38;2;"), std::string::npos) << "no 24-bit colour";
  p.write("\x1b");  // the users menu, then the main menu
  EXPECT_EQ(p.wait_exit(300), -1);
  p.write("\x1b");
  EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
