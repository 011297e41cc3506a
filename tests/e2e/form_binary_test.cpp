// A form through the real program in tmux: the empty catalogue opens the program form for an add,
// Ctrl-Enter saves it, and the entry is in the file afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "data/station.h"
#include "platform/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

bool shows(testsupport::Tmux& t, std::string_view text) {
  for (const std::string& line : t.screen())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Black-box polling of the real process, with a deadline.
bool wait_gone(testsupport::Tmux& t, std::string_view text, int timeout_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (!shows(t, text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(FormRun, EmptyCatalogueAddsAnEntryThroughTheProgramForm) {
  const testsupport::TempDir temp("formrun");
  const fs::path& dir = temp.path();
  {
    testsupport::TmuxOptions o;
    o.folder = dir.string();
    testsupport::Tmux t(o);
    ASSERT_TRUE(t.wait_for("Press ENTER to continue"));
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("MAIN  MENU"));
    t.keys({"Down", "Down", "Enter"});  // PROGRAM CATALOG
    ASSERT_TRUE(t.wait_for("EDIT  PROGRAM  FORM"));
    ASSERT_TRUE(t.wait_for("Record will be Added"));
    t.type("pkzip");
    t.bytes("\x1b[13;5u");  // Ctrl-Enter
    ASSERT_TRUE(wait_gone(t, "EDIT  PROGRAM  FORM"));
    EXPECT_TRUE(t.wait_for("PKZIP"));
    t.keys({"Escape"});
    ASSERT_TRUE(t.wait_for("MAIN  MENU"));
    t.keys({"Escape"});
    EXPECT_EQ(t.wait_exit(), 0);
  }
  data::ThrowingHost host(platform::real_file_system(), platform::real_clock());
  data::Station s(host, {.sync = false}, dir.string());
  s.SHARE(s.PRG());
  s.GET(s.PRG(), 1);
  ASSERT_EQ(s.ERRORCODE(), 0);
  EXPECT_EQ(data::prg::PROGNAME.text(s.PRG().data()), "PKZIP      ");
}

}  // namespace
