// The forwarding file, the fault injector and the power-loss file system that the crash tests stand
// on.
#include <gtest/gtest.h>

#include "tests/fakes/crash_fs.h"
#include "tests/fakes/fault_fs.h"
#include "tests/support/temp_dir.h"

namespace {

using fakes::Call;
using fakes::CrashFileSystem;
using fakes::FaultFileSystem;
using testsupport::slurp;
using testsupport::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Writes the characters of s without a terminating zero and hands back write_at's own result, so a
// test can expect the failure or the throw right at the call.
bool put(platform::File& f, std::uint64_t off, const std::string& s) {
  return f.write_at(s.data(), s.size(), off);
}

// A wrapper that overrides nothing behaves as the file it wraps, its errors included.
TEST(FileWrapper, ForwardsEveryCallAndTakesOverTheWrappedFilesError) {
  TempDir dir;
  platform::OsError err;
  // The handle returned here is a temporary that closes at once; what stays is an empty file for
  // the two opens below.
  ASSERT_TRUE(platform::real_file_system().create(dir / "F", err));
  platform::FileWrapper f(platform::real_file_system().open(dir / "F", platform::OpenMode::ReadOnly, err));
  EXPECT_TRUE(f.read_only());
  EXPECT_FALSE(put(f, 0, "x"));
  EXPECT_NE(f.last_error().code, 0);
  EXPECT_EQ(f.last_error().err, EBADF);
  EXPECT_EQ(f.size(), 0);

  platform::FileWrapper w(platform::real_file_system().open(dir / "F", platform::OpenMode::ReadWrite, err));
  // Writing at 2 in an empty file leaves a gap of two bytes before the data, so the read from 0
  // gives four bytes with "ab" in the last two.
  EXPECT_TRUE(put(w, 2, "ab"));
  char back[4] = {};
  EXPECT_EQ(w.read_at(back, 4, 0), 4);
  EXPECT_EQ(std::string(back + 2, 2), "ab");
  EXPECT_TRUE(w.lock(0, 1, true, false));
  // Both handles belong to this one process and still conflict, so a lock is held per open file,
  // not per process.
  EXPECT_FALSE(f.lock(0, 1, false, false)) << "the lock is the wrapped file's own";
  EXPECT_TRUE(f.is_locked_by_other(0, 1, false));
  w.unlock(0, 1);
  EXPECT_TRUE(f.lock(0, 1, false, false));
  EXPECT_TRUE(w.truncate(1));
  EXPECT_EQ(w.size(), 1);
}

// The rule counts matching calls, not all calls: the write that fails is the fourth overall but
// the second to a .K01 file.
TEST(FaultFs, FailsTheNthCallOfAKindOnMatchingFilesOnly) {
  TempDir dir;
  FaultFileSystem fs(platform::real_file_system());
  fs.add(fakes::FaultRule::fail(Call::Write, 2, ENOSPC).on(".K01"));
  platform::OsError err;
  auto dat = fs.create(dir / "A.DAT", err);
  auto key = fs.create(dir / "A.K01", err);
  EXPECT_TRUE(put(*dat, 0, "a"));
  EXPECT_TRUE(put(*key, 0, "1"));
  EXPECT_TRUE(put(*dat, 1, "b"));
  EXPECT_FALSE(put(*key, 1, "2"));
  EXPECT_EQ(key->last_error().err, ENOSPC);
  EXPECT_EQ(key->last_error().code, platform::dos_code_from_errno(ENOSPC));
  EXPECT_TRUE(put(*key, 1, "3"));  // not sticky: the next one goes through
  // The total takes in both writes to the data file and all three to the key file, the failed one
  // among them.
  EXPECT_EQ(fs.calls(Call::Write), 5);
  EXPECT_EQ(fs.faults(), 1);
  // The failed write stored nothing, so offset 1 holds the '3' of the retry.
  EXPECT_EQ(slurp(dir / "A.K01"), (Bytes{'1', '3'}));
}

// Half of the six bytes reach the disk, yet the caller is told that the write failed.
TEST(FaultFs, ShortWriteStoresHalfAndFails) {
  TempDir dir;
  FaultFileSystem fs(platform::real_file_system());
  fs.add(fakes::FaultRule::short_write(1));
  platform::OsError err;
  auto f = fs.create(dir / "F", err);
  EXPECT_FALSE(put(*f, 0, "abcdef"));
  EXPECT_EQ(slurp(dir / "F"), (Bytes{'a', 'b', 'c'}));
}

TEST(FaultFs, CrashThrowsAndLeavesTheDiskAlone) {
  TempDir dir;
  FaultFileSystem fs(platform::real_file_system());
  fs.add(fakes::FaultRule::torn(2, 1));
  platform::OsError err;
  auto f = fs.create(dir / "F", err);
  EXPECT_TRUE(put(*f, 0, "xy"));
  // The second write is torn after one byte: a single 'z' lands at offset 2 and makes the file
  // "xyz" before the throw.
  EXPECT_THROW(put(*f, 2, "zz"), fakes::Crash);
  EXPECT_TRUE(fs.dead());
  // What destructors do after the crash has no effect.
  EXPECT_TRUE(put(*f, 0, "QQQQ"));
  // Once dead, the file system reports success for writes, truncation and removal without touching
  // the disk, while create gives no file.
  EXPECT_TRUE(f->truncate(0));
  EXPECT_TRUE(fs.remove(dir / "F", err));
  EXPECT_EQ(fs.create(dir / "G", err), nullptr);
  EXPECT_EQ(slurp(dir / "F"), (Bytes{'x', 'y', 'z'}));

  // The handle opened before the crash works again after revive, and its first sync meets the new
  // rule.
  fs.clear_rules();
  fs.revive();
  fs.add(fakes::FaultRule::crash(Call::Sync, 1));
  EXPECT_THROW(f->sync(), fakes::Crash);
}

// Every unsynced write is either absent, whole or a prefix of itself; synced data always survives.
TEST(CrashFs, PowerLossKeepsSyncedDataAndDropsKeepsOrTearsTheRest) {
  TempDir dir;
  CrashFileSystem fs(platform::real_file_system());
  platform::OsError err;
  {
    auto f = fs.create(dir / "F", err);
    put(*f, 0, "SYNCED--");
    ASSERT_TRUE(f->sync());
    // Syncing the file makes its data durable but not its name; without this step a power loss
    // could take the whole file away.
    ASSERT_TRUE(fs.sync_dir(dir / "F"));
  }
  long dropped = 0, kept = 0, torn = 0;
  // The seed decides the fate of the one unsynced write. The totals after the loop prove that each
  // of the three outcomes came up at least once, so none of the branches below went untested.
  for (std::uint64_t seed = 0; seed < 60; ++seed) {
    {
      auto f = fs.open(dir / "F", platform::OpenMode::ReadWrite, err);
      ASSERT_TRUE(f);
      // The write covers the last six synced bytes and adds two more, so a kept write gives ten
      // bytes and a dropped one the old eight.
      put(*f, 2, "abcdefgh");
      EXPECT_EQ(fs.unsynced(), 1);
    }
    auto out = fs.power_loss(seed);
    dropped += out.dropped, kept += out.kept, torn += out.torn;
    Bytes got = slurp(dir / "F");
    ASSERT_GE(got.size(), 8u);
    std::string s(got.begin(), got.end());
    if (out.dropped) {
      EXPECT_EQ(s, "SYNCED--");
    }
    if (out.kept) {
      EXPECT_EQ(s, "SYabcdefgh");
    }
    if (out.torn) {
      bool prefix = false;
      // A torn write leaves its first k bytes over the old data: k = 3 gives "SYabc" and then the
      // old tail from offset 5, "SYabcD--"; k = 7 gives nine bytes and needs no tail.
      for (std::size_t k = 1; k < 8; ++k) {
        std::string want = "SY" + std::string("abcdefgh").substr(0, k);
        if (want.size() < 8) want += std::string("SYNCED--").substr(want.size());
        prefix |= s == want;
      }
      EXPECT_TRUE(prefix) << s;
    }
    EXPECT_EQ(fs.unsynced(), 0);
    fs.power_loss(0, CrashFileSystem::Loss::DropAll);  // state is now durable: nothing changes
    EXPECT_EQ(slurp(dir / "F"), got);
    // Back to the synced start for the next seed.
    auto f = fs.create(dir / "F", err);
    put(*f, 0, "SYNCED--");
    f->sync();
  }
  EXPECT_GT(dropped, 0);
  EXPECT_GT(kept, 0);
  EXPECT_GT(torn, 0);
}

TEST(CrashFs, UnsyncedDirectoryChangesMayBeLostInOrder) {
  TempDir dir;
  CrashFileSystem fs(platform::real_file_system());
  platform::OsError err;
  {
    auto f = fs.create(dir / "OLD", err);
    put(*f, 0, "old");
    f->sync();
    fs.sync_dir(dir / "OLD");
    auto t = fs.create(dir / "NEW.TMP", err);
    put(*t, 0, "new");
    t->sync();  // data durable, but the names are not
    ASSERT_TRUE(fs.rename(dir / "NEW.TMP", dir / "OLD", err));
    EXPECT_EQ(slurp(dir / "OLD"), (Bytes{'n', 'e', 'w'}));
  }
  auto out = fs.power_loss(0, CrashFileSystem::Loss::DropAll);
  // The two changes lost are the creation of NEW.TMP and its renaming; with both undone, OLD names
  // its old data again.
  EXPECT_EQ(out.dir_changes_lost, 2);
  EXPECT_EQ(slurp(dir / "OLD"), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(fs.exists(dir / "NEW.TMP"));

  // A file written after the power loss through a handle opened before it stays as it was.
  auto stale = fs.open(dir / "OLD", platform::OpenMode::ReadWrite, err);
  // Even a loss that keeps everything cuts off the handles opened before it.
  fs.power_loss(1, CrashFileSystem::Loss::KeepAll);
  put(*stale, 0, "XXX");
  EXPECT_EQ(slurp(dir / "OLD"), (Bytes{'o', 'l', 'd'}));
}

}  // namespace
