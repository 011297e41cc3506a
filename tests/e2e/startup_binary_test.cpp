// The start-up through the real program in tmux at 80x25, in a folder of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "data/station.h"
#include "platform/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

// temp must stay declared before path, because members are initialised in that order and path is
// read from temp.
struct Folder {
  testsupport::TempDir temp{"start"};
  fs::path path = temp.path();
  std::string file(const std::string& name) const { return (path / name).string(); }
  testsupport::TmuxOptions run_here() const {
    testsupport::TmuxOptions o;
    o.folder = path.string();
    return o;
  }
  // Binary mode keeps the bytes exact; a file that cannot be opened reads as an empty string.
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST(StartupRun, FirstStartInAnEmptyFolderCreatesTheFilesAndReachesTheTitle) {
  Folder dir;
  testsupport::Tmux t(dir.run_here());
  ASSERT_TRUE(t.wait_for("Press ENTER to continue")) << t.row(19);
  for (const char* n : {"BBSPHONE.DAT", "BBSPHONE.K01", "BBSPHONE.K02", "BBSUSERS.DAT", "BBSUSERS.K01",
                        "BBSPRGMS.DAT", "BBSPRGMS.K01", "BBSPRGMS.K02"})
    EXPECT_TRUE(fs::exists(dir.file(n))) << n;
  t.keys({"Enter"});
  // Esc ends the program from the main menu, so the menu must be up before the key is sent.
  ASSERT_TRUE(t.wait_for("MAIN  MENU"));
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(StartupRun, DamagedKeyFileKeepsTheStartInTheStopBoxUntilEsc) {
  Folder dir;
  {
    // The station lives only in this block, so it is gone before the key file is overwritten and
    // the program starts.
    data::ThrowingHost host(platform::real_file_system(), platform::real_clock());
    data::Station s(host, {.sync = false}, dir.path.string());
    for (data::RecordFile* f : {&s.PHN(), &s.BBS(), &s.PRG()}) {
      s.CREATE(*f);
      s.SHARE(*f);
      ASSERT_EQ(s.ERRORCODE(), 0);
    }
    s.CLEAR(s.BBS());
    data::bbs::LNAME.set_text(s.BBS().data(), "SMITH");
    s.ADD(s.BBS());
  }
  // The temporary stream closes at the end of this statement, so the garbage is in the file before
  // the snapshot below reads it.
  std::ofstream(dir.file("BBSPRGMS.K01"), std::ios::binary | std::ios::trunc) << std::string(3000, 'x');
  std::map<std::string, std::string> before;
  for (const char* n : {"BBSPHONE.DAT", "BBSUSERS.DAT", "BBSUSERS.K01", "BBSPRGMS.DAT", "BBSPRGMS.K01"})
    before[n] = dir.read(n);

  testsupport::Tmux t(dir.run_here());
  // The box shows 46 characters: 36 up to and including the space after "Error:", leaving 10 for
  // the error text, "INVALID KE".
  const std::string line = "'Cannot Share BBSPRGMS.DAT - Error: INVALID KE";
  ASSERT_TRUE(t.wait_for(line)) << t.row(13);
  EXPECT_EQ(t.row(13).find(line + "'"), std::string::npos);  // the closing quote is cut
  t.keys({"Enter"});
  // No exit status within the wait means Enter did not end the program.
  EXPECT_FALSE(t.wait_exit(300).has_value());
  EXPECT_NE(t.row(13).find(line), std::string::npos);  // shown again
  t.keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
  // The snapshot was taken after the damage, so the garbage key file must also be left unrepaired.
  for (const auto& [name, bytes] : before) EXPECT_EQ(dir.read(name), bytes) << name;
}

}  // namespace
