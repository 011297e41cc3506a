// The operator tools as built: orlevan-data's round trip of the three files, its refusal of bad
// input, and orlevan-check --repair on a damaged folder, after which the program starts without
// the STOP box; a repair while the program runs changes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "data/station.h"
#include "tests/e2e/e2e.h"
#include "tests/fakes/fake_clock.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs a tool of the build with `input` on its standard input.
ToolRun tool(const std::string& args, const std::string& input = "") {
  Folder io;
  io.write("in", input);
  const std::string cmd = std::string(ORLEVAN_BUILD_DIR) + "/" + args + " < " + (io.path / "in").string() +
                          " > " + (io.path / "out").string() + " 2> " + (io.path / "err").string();
  ToolRun r;
  const int w = std::system(cmd.c_str());
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  r.out = io.read("out");
  r.err = io.read("err");
  return r;
}

// A few records in each file, written by a station in this process; each operation checkpoints,
// so the log holds nothing that would undo damage done to the files afterwards.
void fill(const Folder& f) {
  fakes::FakeClock clock;
  data::ThrowingHost host(platform::real_file_system(), clock);
  data::StoreOptions options;
  options.checkpoint_bytes = 1;
  data::Station s(host, options, f.path.string());
  for (data::RecordFile* file : {&s.PHN(), &s.BBS(), &s.PRG()}) {
    s.CREATE(*file);
    s.SHARE(*file);
  }
  const char* names[] = {"Jones", "Adams", "Smith, \"Jr\""};
  for (int i = 0; i < 3; ++i) {
    s.CLEAR(s.BBS());
    data::bbs::LNAME.set_text(s.BBS().data(), names[i]);
    data::bbs::FIRSTCALL.set_number(s.BBS().data(), 40000 + i);
    s.ADD(s.BBS());
    s.CLEAR(s.PRG());
    data::prg::PROGNAME.set_text(s.PRG().data(), std::string("PROG") + char('A' + i));
    data::prg::FILESIZE.set_number(s.PRG().data(), 1000 * i);
    s.ADD(s.PRG());
    s.CLEAR(s.PHN());
    data::phn::BILLDATE.set_number(s.PHN().data(), 40000 - i);
    data::phn::BILLAMOUNT.set_number(s.PHN().data(), -125 * i);
    s.ADD(s.PHN());
  }
}

TEST(Tools, ExportImportExportGivesTheSameCsvForEachFile) {
  Folder a, b;
  fill(a);
  for (std::string word : {"users", "programs", "ledger"}) {
    const ToolRun first = tool("orlevan-data export " + word + " " + a.path.string());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out.substr(first.out.size() - 2), "\r\n");
    const ToolRun in = tool("orlevan-data import " + word + " " + b.path.string(), first.out);
    ASSERT_EQ(in.status, 0) << in.err;
    EXPECT_NE(in.out.find("3 rows added to BBS"), std::string::npos) << in.out;
    const ToolRun again = tool("orlevan-data export " + word + " " + b.path.string());
    EXPECT_EQ(again.out, first.out) << word;
  }
  EXPECT_NE(tool("orlevan-data export users " + a.path.string())
                .out.find("\r\nAdams,,,,,,0,,,,,,0,1910-07-06,\r\n"),
            std::string::npos);
  EXPECT_EQ(tool("orlevan-check " + b.path.string()).status, 0);
}

TEST(Tools, BadInputExitsOneNamingTheLineAndWritesNothing) {
  Folder f;
  const ToolRun r =
      tool("orlevan-data import programs " + f.path.string(), "program_name,file_size\nA,1\na,2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "line 3: program_name: the same as line 2\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::is_empty(f.path));
  EXPECT_EQ(tool("orlevan-data import nothing").status, 2);
  EXPECT_EQ(tool("orlevan-data export users " + f.path.string()).status, 2);
}

// --help prints the usage; an unknown option or a second folder is refused, never taken as a folder.
TEST(Tools, HelpPrintsTheUsageAndUnknownOptionsAreRefused) {
  Folder f;
  for (const char* t : {"orlevan-check", "orlevan-data"}) {
    const ToolRun help = tool(std::string(t) + " --help");
    EXPECT_EQ(help.status, 0) << t;
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + t, 0), 0u) << t << ": " << help.out;
  }
  for (const std::string args : {"orlevan-check -x", "orlevan-check --repair --help", "orlevan-check a b"}) {
    const ToolRun r = tool(args + " " + f.path.string());
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.err, "usage: orlevan-check [--repair] [FOLDER]\n") << args;
  }
  EXPECT_TRUE(fs::is_empty(f.path));
}

TEST(Tools, RepairedFolderChecksSoundAndTheProgramStartsWithoutTheStopBox) {
  Folder f;
  fill(f);
  // Users slot 2 unreadable, the programs' name key gone.
  std::string users = f.read("BBSUSERS.DAT");
  users[512 + 206] = '\x40';
  f.write("BBSUSERS.DAT", users);
  fs::remove(f.path / "BBSPRGMS.K01");
  EXPECT_NE(tool("orlevan-check " + f.path.string()).status, 0);
  const ToolRun r = tool("orlevan-check --repair " + f.path.string());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("BBSUSERS.DAT: slot 2 could not be read\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("BBSPRGMS.DAT: key files rebuilt from the data file\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(f.path / "BBSUSERS.DAT.damaged"));
  const ToolRun check = tool("orlevan-check " + f.path.string());
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.substr(check.out.size() - 6), "sound\n");
  EXPECT_EQ(tool("orlevan-check --repair " + f.path.string()).status, 0) << "a second repair finds nothing";

  Tmux t(f.here());
  ASSERT_TRUE(to_main(t)) << dump(t);
  EXPECT_FALSE(stop_shows(t.pane()));
  // While the program has the files open, a repair changes nothing.
  const std::string before = f.read("BBSUSERS.DAT");
  const ToolRun busy = tool("orlevan-check --repair " + f.path.string());
  EXPECT_EQ(busy.status, 2);
  EXPECT_NE(busy.out.find("BBSUSERS.DAT: open at another station"), std::string::npos) << busy.out;
  EXPECT_EQ(f.read("BBSUSERS.DAT"), before);
  leave_from_main(t);
}

}  // namespace
