// Interrupted and partial system calls on a real disk are retried, never reported as failures.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/file.h"
#include "tests/reliability/syscall_shim.h"
#include "tests/reliability/temp_dir.h"

namespace {

using reliability::ShimScope;

TEST(PosixIo, InterruptedAndShortReadsAndWritesAreRetried) {
  reliability::TempDir dir;
  platform::OsError err;
  auto f = platform::real_file_system().create(dir / "F", err);
  ASSERT_TRUE(f);
  std::vector<std::uint8_t> data(10000), back(10000);
  std::iota(data.begin(), data.end(), 0);
  auto before = ShimScope::counts();
  {
    ShimScope shim;
    ASSERT_TRUE(f->write_at(data.data(), data.size(), 100));
    EXPECT_EQ(f->read_at(back.data(), back.size(), 100), 10000);
    // A read that runs into the end of the file returns what is there.
    EXPECT_EQ(f->read_at(back.data(), back.size(), 5100), 5000);
  }
  auto after = ShimScope::counts();
  EXPECT_GT(after.interrupted - before.interrupted, 3);
  EXPECT_GT(after.short_moves - before.short_moves, 3);
  EXPECT_EQ(f->read_at(back.data(), back.size(), 100), 10000);
  EXPECT_EQ(back, data);
}

TEST(PosixIo, InterruptedLockWaitIsRetried) {
  reliability::TempDir dir;
  platform::OsError err;
  auto a = platform::real_file_system().create(dir / "F", err);
  auto b = platform::real_file_system().open(dir / "F", platform::OpenMode::ReadWrite, err);
  ShimScope shim;
  EXPECT_TRUE(a->lock(0, 1, true, true));  // first try interrupted, then granted
  EXPECT_FALSE(b->lock(0, 1, true, false));
  a->unlock(0, 1);
  EXPECT_TRUE(b->lock(0, 1, true, true));
}

}  // namespace
