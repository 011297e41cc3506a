// A file system that fills up under the store (a small tmpfs; skipped where no tmpfs can be
// mounted): the halt names a full disk as such, not as an access error, the dump file gets the
// operating system's own words, and once space is freed every acknowledged operation is there.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>

#include "data/verify.h"
#include "tests/data/store_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace storetest;
using data::Station;

class FullDisk : public StoreTest {
 protected:
  void SetUp() override {
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here";
    mounted_ = true;
  }
  ~FullDisk() override {
    if (mounted_) ::umount2(dir.c_str(), MNT_DETACH);
  }

  // Fills the file system with a file of its own; returns its name.
  std::string fill() {
    const std::string p = path("BALLAST");
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    return p;
  }

 private:
  bool mounted_ = false;
};

TEST_F(FullDisk, HaltSaysTheDiskIsFullAndNothingAcknowledgedIsLost) {
  auto s = station(true);
  create_and_share(*s, s->BBS());
  // An earlier report in the dump: its page has room for this one even on a full disk.
  std::ofstream(path("VORTANE.DMP")) << "an earlier report\n";
  std::vector<std::string> acknowledged;
  std::optional<data::HaltReport> halted;
  std::string ballast;
  for (int i = 0; i < 100000 && !halted; ++i) {
    if (i == 50) ballast = fill();  // some done with room to spare, the rest on a full disk
    const std::string name = "U" + std::to_string(100000 + i);
    set_user(*s, name, std::string(20, 'f'));
    try {
      s->ADD(s->BBS());
    } catch (const data::StoreHalted& h) {
      halted = h.report;
      break;
    }
    ASSERT_EQ(s->ERRORCODE(), 0);
    acknowledged.push_back(name);
  }
  ASSERT_TRUE(halted) << "the disk never filled";
  EXPECT_GE(acknowledged.size(), 50u);
  s.reset();
  EXPECT_EQ(halted->code_line, "ERROR CODE:14 UNKNOWN DOS ERROR");
  EXPECT_EQ(halted->dos_line, "DOS ERROR :0 ");
  EXPECT_NE(halted->subject.find("BBSUSERS."), std::string::npos) << halted->subject;
  const auto dump = testsupport::slurp(path("VORTANE.DMP"));
  const std::string text(dump.begin(), dump.end());
  EXPECT_EQ(text.rfind("an earlier report\n", 0), 0u);
  EXPECT_NE(text.find("ERROR CODE:14 UNKNOWN DOS ERROR\n"), std::string::npos) << text;
  EXPECT_NE(text.find("OS ERROR: No space left on device\n"), std::string::npos) << text;

  std::filesystem::remove(ballast);
  auto next = station(true);
  next->SHARE(next->BBS());
  ASSERT_EQ(next->ERRORCODE(), 0);
  std::vector<std::string> found = users_forward(*next);
  // The operation in flight may be there or not; every acknowledged one is.
  if (found.size() == acknowledged.size() + 1) found.pop_back();
  EXPECT_EQ(found, acknowledged);
  next->CLOSE(next->BBS());
  data::VerifyReport r;
  data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, r);
  EXPECT_EQ(r.status, data::VerifyReport::Sound) << testing::PrintToString(r.lines);
}

// A dump that finds no room for its first byte leaves no empty file; an existing one keeps its text.
TEST_F(FullDisk, AReportWithoutRoomLeavesNoEmptyDump) {
  platform::FileSystem& fs = platform::real_file_system();
  std::ofstream(path("OLD.DMP")) << "an earlier report\n";
  const std::string ballast = fill();
  const std::string report(8192, 'r');
  EXPECT_FALSE(fs.append_text(path("VORTANE.DMP"), report));
  EXPECT_FALSE(fs.exists(path("VORTANE.DMP")));
  fs.append_text(path("OLD.DMP"), report);
  const auto old = testsupport::slurp(path("OLD.DMP"));
  EXPECT_EQ(std::string(old.begin(), old.begin() + 18), "an earlier report\n");
  std::filesystem::remove(ballast);
  EXPECT_TRUE(fs.append_text(path("VORTANE.DMP"), report));
  EXPECT_EQ(testsupport::slurp(path("VORTANE.DMP")).size(), report.size());
}

}  // namespace
