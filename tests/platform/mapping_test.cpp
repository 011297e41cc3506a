// A file shortened underneath its mapping: the pages past its new end read as zeros instead of
// ending the process, the mapping and the process count the fault, and a mapping made afresh reads
// what the file holds again. A bus error anywhere else ends the process as it did before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace {

class ShortenedFile : public testing::Test {
 protected:
  void SetUp() override {
    platform::OsError err;
    file = platform::real_file_system().create(path, err);
    ASSERT_TRUE(file);
    fill(0, 4 * page, 0xA5);
  }
  void fill(std::size_t from, std::size_t to, std::uint8_t v) {
    const std::vector<std::uint8_t> bytes(to - from, v);
    ASSERT_TRUE(file->write_at(bytes.data(), bytes.size(), from));
  }

  testsupport::TempDir temp{"mapping"};
  std::string path = (temp.path() / "F.DAT").string();
  std::unique_ptr<platform::File> file;
  const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
};

TEST_F(ShortenedFile, ReadsZerosPastItsNewEndAndAFreshMappingReadsTheFileAgain) {
  struct Case {
    bool writable, grown;  // grown: mapped one page, then grown in place to four
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(testing::Message() << "writable " << c.writable << " grown " << c.grown);
    fill(0, 4 * page, 0xA5);
    auto m = file->map(c.grown ? page : 4 * page, c.writable);
    ASSERT_TRUE(m);
    if (c.grown) {
      ASSERT_TRUE(m->grow(4 * page));
    }
    const volatile std::uint8_t* p = m->data();
    EXPECT_EQ(p[3 * page], 0xA5);
    const std::uint32_t faults = platform::mapping_faults();
    ASSERT_TRUE(file->truncate(page));
    EXPECT_EQ(p[page - 1], 0xA5);  // still in the file
    EXPECT_FALSE(m->faulted());
    EXPECT_EQ(p[3 * page + 5], 0);  // past its end: zeros, and the process goes on
    EXPECT_TRUE(m->faulted());
    EXPECT_EQ(platform::mapping_faults(), faults + 1);
    EXPECT_EQ(p[3 * page + 6], 0);  // the page is replaced once
    EXPECT_EQ(platform::mapping_faults(), faults + 1);
    if (c.writable) {
      m->writable()[2 * page] = 7;  // a store past the end goes into zeros of its own
      EXPECT_EQ(platform::mapping_faults(), faults + 2);
      EXPECT_EQ(p[2 * page], 7);
    }
    // Grown back: the faulted mapping keeps its zeros; a new one reads the file.
    fill(page, 4 * page, 0x5A);
    EXPECT_EQ(p[3 * page + 5], 0);
    auto again = file->map(4 * page, c.writable);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->faulted());
    EXPECT_EQ(again->data()[3 * page + 5], 0x5A);
    EXPECT_EQ(again->data()[2 * page], 0x5A);
  }
}

// Touches a page past the end of a file shortened under a mapping the test made itself, not one of
// the files' mappings.
void touch_past_the_end_elsewhere(const std::string& path, std::size_t page) {
  const int fd = ::open(path.c_str(), O_RDWR);
  void* q = ::mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0);
  if (fd < 0 || q == MAP_FAILED || ::ftruncate(fd, 0) != 0) _exit(3);
  [[maybe_unused]] const std::uint8_t b = static_cast<const volatile std::uint8_t*>(q)[page];
  _exit(4);
}

TEST_F(ShortenedFile, ABusErrorOutsideTheMappingsEndsTheProcessAsBefore) {
  // With the default action before the guard (a sanitizer's handler would report and abort).
  EXPECT_EXIT(
      {
        ::signal(SIGBUS, SIG_DFL);
        auto m = file->map(page);
        touch_past_the_end_elsewhere(path, page);
      },
      testing::KilledBySignal(SIGBUS), "");
  // A bus error sent, not met.
  EXPECT_EXIT(
      {
        ::signal(SIGBUS, SIG_DFL);
        auto m = file->map(page);
        ::raise(SIGBUS);
        _exit(4);
      },
      testing::KilledBySignal(SIGBUS), "");
  // Through the handler that was there before (made the guard's predecessor by the next mapping).
  EXPECT_EXIT(
      {
        ::signal(SIGBUS, [](int) { _exit(42); });
        auto m = file->map(page);
        touch_past_the_end_elsewhere(path, page);
      },
      testing::ExitedWithCode(42), "");
}

}  // namespace
