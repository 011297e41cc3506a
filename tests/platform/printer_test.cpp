#include "platform/printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class PrinterTest : public ::testing::Test {
 protected:
  std::string read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  testsupport::TempDir temp{"printer"};
  fs::path dir = temp.path();
};

const std::string kText = "ORLEVAN  TEST\n\nline \xB0\n\f";

TEST_F(PrinterTest, WritesTheFileAndFeedsItToTheCommand) {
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
  auto printer = make_file_printer((dir / "missing").string(), "false");
  const PrintOutcome out = printer->print("C.PRN", kText);
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.file_written);
  EXPECT_TRUE(out.command.empty()) << "no command runs without a file";
  EXPECT_EQ(0u, out.error.find("C.PRN: ")) << out.error;
}

TEST(CommandWordsTest, SplitsOnBlanksAndTabs) {
  EXPECT_EQ((std::vector<std::string>{"lp", "-d", "board"}), command_words("  lp\t-d  board "));
  EXPECT_TRUE(command_words(" \t ").empty());
}

}  // namespace
}  // namespace platform
