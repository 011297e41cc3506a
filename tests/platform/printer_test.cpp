/*
 * Prints through a file printer and checks both halves of the job: the text lands in the named
 * file, and the command, if there is one, gets the same bytes. The fixture gives a test its own
 * directory, so printouts and command output can be read back. Failures must come back in the
 * PrintOutcome. The test of a running command takes the longer path of start, wait, stop and
 * result, and the time-out test reads the system printer's setting from the environment.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class PrinterTest : public ::testing::Test {
 protected:
  // Binary mode keeps the bytes as written; a missing file reads as an empty string, which then
  // fails the comparison with kText.
  std::string read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  testsupport::TempDir temp{"printer"};
  // Initialised from temp, so it must stay declared after it.
  fs::path dir = temp.path();
};

// Holds a byte that is not valid UTF-8, an empty line and a form feed, so any conversion on the
// way would show.
const std::string kText = "ORLEVAN  TEST\n\nline \xB0\n\f";

TEST_F(PrinterTest, WritesTheFileAndFeedsItToTheCommand) {
  // tee copies its standard input to copy.txt, which makes the bytes fed to the command visible.
  auto printer = make_file_printer(dir.string(), "tee " + (dir / "copy.txt").string());
  const PrintOutcome out = printer->print("USERS.PRN", kText);
  EXPECT_TRUE(out.ok()) << out.error;
  EXPECT_TRUE(out.file_written);
  EXPECT_EQ("tee " + (dir / "copy.txt").string(), out.command);
  EXPECT_EQ(kText, read("USERS.PRN"));
  EXPECT_EQ(kText, read("copy.txt"));
}

TEST_F(PrinterTest, WithoutCommandOnlyTheFileIsWritten) {
  auto printer = make_file_printer(dir.string(), "  ");
  const PrintOutcome out = printer->print("A.PRN", kText);
  EXPECT_TRUE(out.ok());
  EXPECT_TRUE(out.command.empty());
  EXPECT_EQ(kText, read("A.PRN"));
}

TEST_F(PrinterTest, FailingCommandsAreReportedAndTheFileKept) {
  struct Case {
    std::string command, error_starts;
  } cases[] = {
      {"false", "false: EXIT CODE 1"},
      {"orlevan-no-such-printer-command -x", "orlevan-no-such-printer-command"},
      {"sh\t-c\tfalse", "sh: EXIT CODE 1"},                                // words split on blanks and tabs
      {"ls /orlevan/no/such/dir", "ls: EXIT CODE 2 - ls: cannot access"},  // its first error line is kept
  };
  for (const Case& c : cases) {
    auto printer = make_file_printer(dir.string(), c.command);
    const PrintOutcome out = printer->print("B.PRN", kText);
    EXPECT_FALSE(out.ok()) << c.command;
    EXPECT_EQ(0u, out.error.find(c.error_starts)) << c.command << " -> " << out.error;
    EXPECT_LE(out.error.size(), 60u);
    EXPECT_TRUE(out.file_written);
    EXPECT_EQ(kText, read("B.PRN"));
  }
}

TEST_F(PrinterTest, UnwritableFileIsAFailureNotACrash) {
  // The directory does not exist, so the file cannot be created; had the command run, the error
  // would name it instead of C.PRN.
  auto printer = make_file_printer((dir / "missing").string(), "false");
  const PrintOutcome out = printer->print("C.PRN", kText);
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.file_written);
  EXPECT_TRUE(out.command.empty()) << "no command runs without a file";
  EXPECT_EQ(0u, out.error.find("C.PRN: ")) << out.error;
}

// The real command, in its own process group: a stop reaches all of it, SIGTERM first and SIGKILL
// for a group that ignores it; the wait sleeps on the command (a few hundred milliseconds here).
TEST_F(PrinterTest, RunningCommandIsStoppedWithItsWholeGroup) {
  const std::string script = (dir / "stubborn.sh").string();
  const std::string pids = (dir / "pids").string();
  // With "deaf" the shell ignores SIGTERM and its sleep inherits that, so only SIGKILL ends the
  // pair; the child's pid goes to a file for sleeper_gone.
  std::ofstream(script) << "[ \"$1\" = deaf ] && trap '' TERM\nsleep 600 &\necho $! > " << pids << "\nwait\n";
  // Whether the command's own child has ended (or ends within 5 s): waited for on a pidfd of it.
  auto sleeper_gone = [&] {
    std::ifstream in(pids);
    int pid = 0;
    in >> pid;
    if (pid <= 0) return false;
    // The sleeper is the shell's child, not this process's, so waitpid cannot be used on it; a
    // pidfd turns readable when the process ends, and ESRCH means that it is already gone.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, 5000) == 1;
    ::close(fd);
    return ended;
  };
  for (const bool deaf : {false, true}) {
    SCOPED_TRACE(deaf);
    // A pid left from the first round would end the wait below too early.
    fs::remove(pids);
    auto printer = make_file_printer(dir.string(), "sh " + script + (deaf ? " deaf" : " hears"));
    PrintOutcome out;
    auto job = printer->start("D.PRN", kText, out);
    ASSERT_TRUE(job) << out.error;
    EXPECT_TRUE(out.file_written);
    // The shell creates the file before echo fills it, hence the size check; 1000 waits of 10 ms
    // allow about 10 s.
    for (int i = 0; i < 1000 && (!fs::exists(pids) || fs::file_size(pids) == 0); ++i)
      EXPECT_FALSE(job->wait(10));
    ASSERT_GT(fs::file_size(pids), 0u) << "the command started its own child";
    job->stop(false);
    if (deaf) {
      EXPECT_FALSE(job->wait(300));
      job->stop(true);
    }
    ASSERT_TRUE(job->wait(10000));
    EXPECT_EQ(job->result().find(deaf ? "sh: ENDED BY SIGNAL 9" : "sh: ENDED BY SIGNAL 15"), 0u)
        << job->result();
    EXPECT_TRUE(sleeper_gone()) << "the command's own child is stopped too";
    EXPECT_EQ(kText, read("D.PRN"));
  }
}

// A printout gets the record files' mode: 0666 less the umask.
TEST_F(PrinterTest, PrintoutFollowsTheUmask) {
  for (auto [mask, want] :
       {std::pair<mode_t, fs::perms>{002, fs::perms(0664)}, {022, fs::perms(0644)}, {077, fs::perms(0600)}}) {
    // The umask belongs to the whole process, so it is put back before the check. E.PRN still
    // exists from the round before, yet must get the new mode.
    const mode_t old = ::umask(mask);
    auto printer = make_file_printer(dir.string(), "");
    EXPECT_TRUE(printer->print("E.PRN", kText).ok());
    ::umask(old);
    EXPECT_EQ(fs::status(dir / "E.PRN").permissions(), want) << std::oct << mask;
  }
}

TEST_F(PrinterTest, TimeOutComesFromTheEnvironment) {
  // One printer serves all the values, so the time-out has to be read afresh at each call; zero,
  // negative, empty or non-numeric text falls back to 60.
  Printer& p = system_printer();
  for (auto [value, want] :
       {std::pair<const char*, int>{"5", 5}, {"0", 60}, {"abc", 60}, {"-3", 60}, {"", 60}}) {
    ::setenv(kPrintTimeoutVariable, value, 1);
    EXPECT_EQ(p.timeout_seconds(), want) << value;
  }
  ::unsetenv(kPrintTimeoutVariable);
  EXPECT_EQ(p.timeout_seconds(), 60);
}

TEST(CommandWordsTest, SplitsOnBlanksAndTabs) {
  EXPECT_EQ((std::vector<std::string>{"lp", "-d", "board"}), command_words("  lp\t-d  board "));
  EXPECT_TRUE(command_words(" \t ").empty());
}

}  // namespace
}  // namespace platform
