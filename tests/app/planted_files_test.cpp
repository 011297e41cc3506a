// Names in the program's folder that another user planted: a symbolic link (to a file of the
// victim's outside the folder, to /dev/zero, dangling), a FIFO, a directory or a device node in
// place of one of the program's files. The program never blocks on one and never reaches through
// one: record files, keys, logs and creation locks stop the start in the STOP box, the dump file is
// left alone by the halt, a printout replaces the planted name with a regular file, and the options
// file counts as absent. What a link points at stays as it was, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/g_openfiles.h"
#include "data/station.h"
#include "platform/options.h"
#include "platform/printer.h"
#include "tests/app/app_station.h"
#include "tests/support/planted.h"
#include "tests/support/temp_dir.h"

namespace {

namespace key = platform::key;
using testsupport::Plant;
using testsupport::PlantCase;
using testsupport::Planted;

class PlantedFileTest : public forms_test::StationsTest, public testing::WithParamInterface<PlantCase> {
 protected:
  // The three record files as an earlier run left them, then the planted name.
  void SetUp() override {
    auto s = station();
    app::G_OPENFILES(s->program);
    s.reset();
    if (!plant.make(GetParam().kind, path(GetParam().file), outside.path()))
      GTEST_SKIP() << "this machine cannot make a " << testsupport::planted_name(GetParam().kind);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_TRUE(plant.outside_unchanged());
  }

  testsupport::TempDir outside;
  Plant plant;
};

// A record file, key file, log or creation lock that is no regular file: the start stops in the
// STOP box naming the data file, and Esc ends the program.
class PlantedRecordFile : public PlantedFileTest {};

TEST_P(PlantedRecordFile, StopsTheStartWithAccessDenied) {
  auto s = station();
  s->console.check([&] {
    EXPECT_NE(s->row(11, 16, 50).find("Program Stop"), std::string::npos);
    EXPECT_EQ(s->row(13, 18, 46), "'Cannot Share BBSUSERS.DAT - Error: ACCESS DEN");
  });
  s->console.push(key::Esc);
  EXPECT_EQ(forms_test::exit_code_of([&] { app::G_OPENFILES(s->program); }), 0);
  EXPECT_TRUE(s->console.empty());
  EXPECT_TRUE(plant.still_planted());
}

// The dump file: the halt window shows and the program ends with 255; nothing is written through
// the planted name.
class PlantedDumpFile : public PlantedFileTest {};

TEST_P(PlantedDumpFile, HaltEndsTheProgramWithoutWritingThroughIt) {
  auto s = station();
  app::G_OPENFILES(s->program);
  s->console.check([&] { EXPECT_NE(s->row(8, 10, 63).find("Program Halt"), std::string::npos); });
  s->console.push(key::Enter);
  EXPECT_EQ(forms_test::exit_code_of([&] { s->store().BUILD(s->store().BBS()); }), 255);
  EXPECT_TRUE(plant.still_planted());
}

// A printout is written aside and renamed over the name: the report is a regular file in its
// place; a directory of that name is left as it is and the printout fails.
class PlantedPrintout : public PlantedFileTest {};

TEST_P(PlantedPrintout, ReplacedByTheReportOrRefused) {
  auto printer = platform::make_file_printer(dir_.string(), "");
  const platform::PrintOutcome out = printer->print(GetParam().file, "the report\n");
  struct stat st;
  ASSERT_EQ(::lstat(path(GetParam().file).c_str(), &st), 0);
  if (GetParam().kind == Planted::Directory) {
    EXPECT_FALSE(out.file_written);
    EXPECT_FALSE(out.ok());
    EXPECT_TRUE(plant.still_planted());
  } else {
    EXPECT_TRUE(out.ok()) << out.error;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const auto text = testsupport::slurp(path(GetParam().file));
    EXPECT_EQ(std::string(text.begin(), text.end()), "the report\n");
  }
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".T"), std::string::npos) << "left aside: " << e.path();
}

// The options file counts as absent, at once.
class PlantedOptions : public PlantedFileTest {};

TEST_P(PlantedOptions, CountsAsAbsent) {
  EXPECT_FALSE(platform::read_options(path(GetParam().file)).from_file);
  EXPECT_TRUE(plant.still_planted());
}

using testsupport::plant_cases;
constexpr auto case_name = testsupport::plant_case_name<testing::TestParamInfo<PlantCase>>;

INSTANTIATE_TEST_SUITE_P(Folder, PlantedRecordFile,
                         testing::ValuesIn(plant_cases({"BBSUSERS.DAT", "BBSUSERS.K01", "BBSUSERS.WAL",
                                                        "BBSUSERS.LCK"})),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Folder, PlantedDumpFile, testing::ValuesIn(plant_cases({"VORTANE.DMP"})), case_name);
INSTANTIATE_TEST_SUITE_P(Folder, PlantedPrintout, testing::ValuesIn(plant_cases({"USERLIST.PRN"})),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Folder, PlantedOptions, testing::ValuesIn(plant_cases({"OPTIONS.CTL"})), case_name);

}  // namespace
