// Interrupted and partial system calls on a real disk are retried, never reported as failures.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "platform/file.h"
#include "tests/data/store_env.h"
#include "tests/data/syscall_shim.h"
#include "tests/data/verify.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using reliability::ShimScope;

TEST(PosixIo, InterruptedAndShortReadsAndWritesAreRetried) {
  testsupport::TempDir dir;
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

TEST(PosixIo, MappingsGrowInPlaceAndKeepWhatTheyMapped) {
  testsupport::TempDir dir;
  platform::OsError err;
  auto f = platform::real_file_system().create(dir / "F", err);
  ASSERT_TRUE(f);
  std::vector<std::uint8_t> data(3 << 20);
  std::iota(data.begin(), data.end(), 0);
  ASSERT_TRUE(f->write_at(data.data(), 4096, 0));
  auto ro = f->map(4096);
  auto rw = f->map(4096, true);
  ASSERT_TRUE(ro && rw);
  const std::uint8_t* at = ro->data();
  const std::uint8_t* first = ro->data() + 100;  // an address taken before the file grows
  ASSERT_TRUE(f->write_at(data.data() + 4096, data.size() - 4096, 4096));
  for (const std::size_t n : {std::size_t(1) << 20, data.size(), data.size() + 1}) {
    ASSERT_TRUE(ro->grow(n) && rw->grow(n));
    EXPECT_GE(ro->size(), n);
    EXPECT_EQ(ro->data(), at);
  }
  EXPECT_EQ(*first, data[100]);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), ro->data()));
  // A store into the grown part of a writable one is a write to the file, seen by every reader.
  rw->writable()[data.size() - 1] = 0xA5;
  std::uint8_t back = 0;
  EXPECT_EQ(f->read_at(&back, 1, data.size() - 1), 1);
  EXPECT_EQ(back, 0xA5);
  EXPECT_EQ(ro->data()[data.size() - 1], 0xA5);
  EXPECT_TRUE(ro->grow(ro->size() / 2));  // never shrinks
  EXPECT_EQ(ro->data(), at);
  // Past the room kept for it, it stays as it was and tells so.
  EXPECT_FALSE(ro->grow(std::size_t(1) << 62));
  EXPECT_EQ(ro->data(), at);
  EXPECT_EQ(*first, data[100]);
}

TEST(PosixIo, InterruptedLockWaitIsRetried) {
  testsupport::TempDir dir;
  platform::OsError err;
  auto a = platform::real_file_system().create(dir / "F", err);
  auto b = platform::real_file_system().open(dir / "F", platform::OpenMode::ReadWrite, err);
  ShimScope shim;
  EXPECT_TRUE(a->lock(0, 1, true, true));  // first try interrupted, then granted
  EXPECT_FALSE(b->lock(0, 1, true, false));
  a->unlock(0, 1);
  EXPECT_TRUE(b->lock(0, 1, true, true));
}

// A wait for a lock whose holder says it waits for the disk sleeps in the kernel after one try
// instead of trying again, and is granted once the lock is let go.
TEST(PosixIo, AWaitSleepsAtOnceWhileTheHolderFlushes) {
  testsupport::TempDir dir;
  platform::OsError err;
  auto a = platform::real_file_system().create(dir / "F", err);
  auto b = platform::real_file_system().open(dir / "F", platform::OpenMode::ReadWrite, err);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->lock(0, 1, true, false));
  const std::uint32_t busy = 1;
  const auto before = ShimScope::counts();
  std::atomic<bool> granted{false};
  std::thread waiter([&] {
    granted = b->lock(0, 1, true, true, &busy);
    b->unlock(0, 1);
  });
  while (ShimScope::counts().lock_waits == before.lock_waits) std::this_thread::yield();
  const auto asleep = ShimScope::counts();
  a->unlock(0, 1);
  waiter.join();
  EXPECT_TRUE(granted);
  EXPECT_EQ(asleep.lock_tries - before.lock_tries, 1);
}

// Writers waiting for a holder that flushes queue behind one another: each is granted in turn, one
// at a time, and nothing stays locked past the range once they are done.
TEST(PosixIo, WaitersForAFlushingHolderAreGrantedOneAtATime) {
  testsupport::TempDir dir;
  platform::OsError err;
  auto a = platform::real_file_system().create(dir / "F", err);
  ASSERT_TRUE(a && a->lock(0, 1, true, false));
  const std::uint32_t busy = 1;
  const auto before = ShimScope::counts();
  std::atomic<int> inside{0}, granted{0};
  std::atomic<bool> together{false};
  std::vector<std::unique_ptr<platform::File>> files;  // open till the end: closing lets go of all
  for (int i = 0; i < 3; ++i)
    files.push_back(platform::real_file_system().open(dir / "F", platform::OpenMode::ReadWrite, err));
  std::vector<std::thread> waiters;
  for (auto& b : files)
    waiters.emplace_back([&] {
      if (!b || !b->lock(0, 1, true, true, &busy)) return;
      if (++inside > 1) together = true;
      for (int k = 0; k < 1000; ++k) std::this_thread::yield();
      --inside;
      ++granted;
      b->unlock(0, 1);
    });
  // Asleep (one on the range, the others queued behind it, or the three on the range).
  while (ShimScope::counts().lock_waits - before.lock_waits < 3) std::this_thread::yield();
  a->unlock(0, 1);
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(granted, 3);
  EXPECT_FALSE(together);
  auto c = platform::real_file_system().open(dir / "F", platform::OpenMode::ReadWrite, err);
  EXPECT_TRUE(c->lock(0, (std::uint64_t(1) << 62) + 1, true, false));  // the range and far past the end
}

// The store over the real file layer while every system call is interrupted or cut short.
TEST(PosixIo, StoreOperationsUnderInterruptedCallsMatchTheModel) {
  testsupport::TempDir dir;
  fakes::FakeClock clock;
  data::ThrowingHost host(platform::real_file_system(), clock);
  reliability::Model m(data::kProgramsFile);
  ShimScope shim;
  data::Station s(host, {}, dir.path());
  s.CREATE(s.PRG());
  ASSERT_EQ(reliability::start_up(s, s.PRG()), 0);
  for (int i = 0; i < 90; ++i) {
    s.PRG().buffer = reliability::program("N" + std::to_string(i * 37 % 90), i);
    s.ADD(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
    ASSERT_EQ(std::uint32_t(s.POINTER(s.PRG())), m.add(s.PRG().buffer));
  }
  for (std::uint32_t n = 3; n <= 90; n += 4) {
    s.GET(s.PRG(), n);
    if (n % 8 == 3) {
      s.DELETE(s.PRG());
      m.remove(n);
    } else {
      data::prg::PROGNAME.set_text(s.PRG().data(), "M" + std::to_string(n));
      s.PUT(s.PRG());
      m.put(n, s.PRG().buffer);
    }
    ASSERT_EQ(s.ERRORCODE(), 0);
  }
  EXPECT_EQ(reliability::differences(reliability::read_back(s, s.PRG()), m), "");
  EXPECT_EQ(reliability::verify_files(dir.path(), data::kProgramsFile), "");
}

}  // namespace
