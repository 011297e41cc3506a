// The real program started in a folder where another user planted names: OPTIONS.CTL and USERS.PRN
// as FIFOs and BBSUSERS.WAL as a link to a file of the victim's. It starts without blocking (the
// options count as absent), creates its files without writing through the link, and prints without
// blocking on the FIFO, which the report replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/planted.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"

namespace {

using testsupport::Planted;

TEST(PlantedStartBlackBox, StartsAndPrintsWithoutBlockingOrWritingThroughLinks) {
  testsupport::TempDir folder, outside;
  testsupport::Plant options, printout, log;
  ASSERT_TRUE(options.make(Planted::Fifo, folder / "OPTIONS.CTL", outside.path().string()));
  ASSERT_TRUE(printout.make(Planted::Fifo, folder / "USERS.PRN", outside.path().string()));
  ASSERT_TRUE(log.make(Planted::LinkOutside, folder / "BBSUSERS.WAL", outside.path().string()));
  testsupport::TmuxOptions o;
  o.folder = folder.path().string();
  testsupport::Tmux t(o);
  ASSERT_TRUE(t.wait_for("Press ENTER to continue")) << t.row(12);
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
  t.keys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for("REPORTS  MENU"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("REPORT PRINTED")) << t.row(12);
  t.keys({"Enter", "Escape"});
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(log.outside_unchanged());
  EXPECT_TRUE(options.still_planted());
  struct stat st;
  ASSERT_EQ(::lstat((folder / "USERS.PRN").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(::lstat((folder / "BBSUSERS.WAL").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the creation put a log of its own in the link's place";
}

}  // namespace
