// orlevan-check over a folder where a data, key, log or lock file is a planted name (a symbolic
// link, a FIFO, a directory, a device node) or cannot be opened: it never blocks, never calls the
// folder sound, and names the file with "cannot be read" and exit status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "data/host.h"
#include "data/station.h"
#include "data/verify.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fault_fs.h"
#include "tests/support/planted.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::Planted;

// A sound folder: the three files created and shared once.
void make_folder(const std::string& folder) {
  fakes::FakeClock clock;
  data::ThrowingHost host(platform::real_file_system(), clock);
  data::Station st(host, data::StoreOptions{.sync = false}, folder);
  for (data::RecordFile* f : {&st.PHN(), &st.BBS(), &st.PRG()}) {
    st.CREATE(*f);
    st.SHARE(*f);
    ASSERT_EQ(st.ERRORCODE(), 0);
  }
}

struct CheckRun {
  int status = -1;
  std::string output;
  double seconds = 0;
};

// The checker binary over folder, stopped after 5 s should it block.
CheckRun run_checker(const testsupport::TempDir& folder) {
  const std::string out = folder / "check.out";
  const std::string cmd = std::string("timeout 5 ") + ORLEVAN_BUILD_DIR + "/orlevan-check " +
                          folder.path().string() + " > " + out + " 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  CheckRun r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  const auto bytes = testsupport::slurp(out);
  r.output.assign(bytes.begin(), bytes.end());
  std::remove(out.c_str());
  return r;
}

using testsupport::PlantCase;

class CheckPlanted : public testing::TestWithParam<PlantCase> {};

TEST_P(CheckPlanted, CannotBeReadExitTwoWithinASecond) {
  testsupport::TempDir folder, outside;
  make_folder(folder.path());
  ASSERT_EQ(run_checker(folder).status, 0);
  testsupport::Plant plant;
  if (!plant.make(GetParam().kind, folder / GetParam().file, outside.path()))
    GTEST_SKIP() << "this machine cannot make a " << testsupport::planted_name(GetParam().kind);
  const CheckRun r = run_checker(folder);
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find(std::string(GetParam().file) + ": cannot be read"), std::string::npos) << r.output;
  EXPECT_LT(r.seconds, 1.0);
  EXPECT_TRUE(plant.outside_unchanged());
  EXPECT_TRUE(plant.still_planted());
}

INSTANTIATE_TEST_SUITE_P(Folder, CheckPlanted,
                         testing::ValuesIn(testsupport::plant_cases({"BBSUSERS.DAT", "BBSUSERS.K01",
                                                                     "BBSUSERS.WAL", "BBSUSERS.LCK"})),
                         testsupport::plant_case_name<testing::TestParamInfo<PlantCase>>);

// A file the checker may not open (mode 000 for anyone but its owner; root reads everything, so the
// refusal is injected): unreadable, never sound.
TEST(CheckUnreadable, RefusedOpenOfEachFileIsCannotBeRead) {
  testsupport::TempDir folder;
  make_folder(folder.path());
  for (const char* name : {"BBSPRGMS.DAT", "BBSPRGMS.K02", "BBSPRGMS.WAL", "BBSPRGMS.LCK"}) {
    fakes::FaultFileSystem fs(platform::real_file_system());
    fs.add(fakes::FaultRule::fail(fakes::Call::Open, 1, EACCES).on(name).always());
    const data::VerifyReport r = data::verify_folder(fs, folder.path());
    EXPECT_EQ(r.status, data::VerifyReport::Unreadable) << name;
    bool named = false;
    for (const std::string& line : r.lines)
      named = named || line == std::string(name) + ": cannot be read: 5 ACCESS DENIED";
    EXPECT_TRUE(named) << name;
  }
}

}  // namespace
