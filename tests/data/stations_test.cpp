// Two stations on the same files: holds, their time-outs and the stale-hold break, sharing modes.
#include <sys/wait.h>

#include <cstdlib>

#include "tests/data/store_fixture.h"

namespace {

using namespace storetest;
using data::Station;

class TwoStations : public StoreTest {
 protected:
  std::unique_ptr<Station> a = station();
  std::unique_ptr<Station> b = station();

  void SetUp() override {
    create_and_share(*a, a->BBS());
    b->SHARE(b->BBS());
    ASSERT_EQ(b->ERRORCODE(), 0);
    for (const char* n : {"ADAMS", "BAKER", "CLARK"}) {
      set_user(*a, n);
      a->ADD(a->BBS());
    }
  }
};

TEST_F(TwoStations, EachSeesTheOthersAdditionsAndChanges) {
  set_user(*b, "ABLE");
  b->ADD(b->BBS());
  EXPECT_EQ(b->POINTER(b->BBS()), 4);
  EXPECT_EQ(users_forward(*a), (std::vector<std::string>{"ABLE", "ADAMS", "BAKER", "CLARK"}));
  // A reads on through its kept position while B changes the key under it.
  a->SET(a->key(a->BBS(), data::bbs::USER_KEY));
  a->NEXT(a->BBS());
  a->NEXT(a->BBS());
  EXPECT_EQ(last_name(*a), "ADAMS");
  b->GET(b->BBS(), 2);  // BAKER
  data::bbs::LNAME.set_text(b->BBS().data(), "AARON");
  b->PUT(b->BBS());
  a->NEXT(a->BBS());
  EXPECT_EQ(last_name(*a), "CLARK");
}

TEST_F(TwoStations, ReadWithHoldOfAHeldRecordTimesOutAtOnceWithZeroSeconds) {
  a->HOLD(a->BBS());
  a->GET(a->BBS(), 2);
  ASSERT_EQ(a->ERRORCODE(), 0);
  const auto t0 = clock.t;
  b->HOLD(b->BBS(), 0.1);  // rounds to 0: gives up at the second look
  b->GET(b->BBS(), 2);
  EXPECT_EQ(b->ERRORCODE(), 43);
  EXPECT_LT(clock.t - t0, 200);
  // A read without a hold request ignores holds; the hold request was used up by the failed read.
  b->GET(b->BBS(), 2);
  EXPECT_EQ(b->ERRORCODE(), 0);
  EXPECT_EQ(last_name(*b), "BAKER");
  b->PUT(b->BBS());
  EXPECT_EQ(b->ERRORCODE(), 33);
  b->DELETE(b->BBS());
  EXPECT_EQ(b->ERRORCODE(), 33);
  b->RELEASE(b->BBS());
  EXPECT_EQ(b->ERRORCODE(), 33);
  // A time-out of 3 s is measured on the clock.
  b->HOLD(b->BBS(), 3);
  b->GET(b->BBS(), 2);
  EXPECT_EQ(b->ERRORCODE(), 43);
  EXPECT_GE(clock.t - t0, 3000);
  EXPECT_LT(clock.t - t0, 3300);
  // Once A writes the record its hold ends.
  a->PUT(a->BBS());
  ASSERT_EQ(a->ERRORCODE(), 0);
  b->HOLD(b->BBS(), 0);
  b->GET(b->BBS(), 2);
  EXPECT_EQ(b->ERRORCODE(), 0);
  EXPECT_EQ(b->BBS().held(), 2u);
}

TEST_F(TwoStations, HoldBreakTakesAnAbandonedHoldAfterItsIntervalAndNotBefore) {
  a->HOLD(a->BBS());
  a->GET(a->BBS(), 1);
  b->HOLDBREAK(120);
  b->HOLD(b->BBS(), 119);  // gives up before the break
  const auto t0 = clock.t;
  b->GET(b->BBS(), 1);
  EXPECT_EQ(b->ERRORCODE(), 43);
  EXPECT_LT(clock.t - t0, 120'000);
  const auto t1 = clock.t;
  b->HOLD(b->BBS());  // without limit
  b->GET(b->BBS(), 1);
  EXPECT_EQ(b->ERRORCODE(), 0);
  EXPECT_GE(clock.t - t1, 120'000);
  EXPECT_LT(clock.t - t1, 120'500);
  EXPECT_EQ(b->BBS().held(), 1u);
  // A's hold was broken: A may not write the record until it reads it again.
  data::bbs::FNAME.set_text(a->BBS().data(), "LATE");
  a->PUT(a->BBS());
  EXPECT_EQ(a->ERRORCODE(), 33);
  b->RELEASE(b->BBS());
  a->PUT(a->BBS());
  EXPECT_EQ(a->ERRORCODE(), 33);
  a->GET(a->BBS(), 1);
  a->PUT(a->BBS());
  EXPECT_EQ(a->ERRORCODE(), 0);
}

TEST_F(TwoStations, HoldEndsWithTheNextReadAndWithClose) {
  a->HOLD(a->BBS());
  a->GET(a->BBS(), 1);
  a->GET(a->BBS(), 2);  // releases 1
  b->HOLD(b->BBS(), 0);
  b->GET(b->BBS(), 1);
  EXPECT_EQ(b->ERRORCODE(), 0);
  b->HOLD(b->BBS(), 0);
  b->GET(b->BBS(), 3);
  b->CLOSE(b->BBS());
  a->HOLD(a->BBS(), 0);
  a->GET(a->BBS(), 3);
  EXPECT_EQ(a->ERRORCODE(), 0);
}

TEST_F(TwoStations, SharingModesExcludeEachOther) {
  a->SHARE(a->BBS());
  EXPECT_EQ(a->ERRORCODE(), 51);
  EXPECT_TRUE(a->BBS().is_open());
  auto c = station();
  c->OPEN(c->BBS());  // others share it
  EXPECT_NE(c->ERRORCODE(), 0);
  EXPECT_FALSE(c->BBS().is_open());
  a->CLOSE(a->BBS());
  b->CLOSE(b->BBS());
  c->OPEN(c->BBS());
  ASSERT_EQ(c->ERRORCODE(), 0);
  a->SHARE(a->BBS());  // open alone elsewhere
  EXPECT_EQ(a->ERRORCODE(), 5);
  EXPECT_FALSE(a->BBS().is_open());
  a->CREATE(a->BBS());  // nor replaced under it
  EXPECT_EQ(a->ERRORCODE(), 5);
  c->CLOSE(c->BBS());
  EXPECT_EQ(c->ERRORCODE(), 0);
  c->CLOSE(c->BBS());
  EXPECT_EQ(c->ERRORCODE(), 37);
}

}  // namespace

namespace {

using namespace storetest;

// Counts the Ctrl-Break checks of the wait loops, and whether the file lock was held at one.
struct CountingHost : data::ThrowingHost {
  using ThrowingHost::ThrowingHost;
  std::string watched;
  int checks = 0;
  bool locked = false;
  void ctrl_break_check() override {
    ++checks;
    platform::OsError e;
    auto f = files().open(watched, platform::OpenMode::ReadOnly, e);
    locked |= f && f->is_locked_by_other(data::format::kLockByte, 1, true);
  }
};

TEST_F(TwoStations, WaitsLookForCtrlBreakOnEveryPassWithNothingLocked) {
  CountingHost counting(platform::real_file_system(), clock);
  counting.watched = path("BBSUSERS.DAT");
  data::StoreOptions o;
  o.sync = false;
  data::Station c(counting, o, dir.string());
  c.SHARE(c.BBS());
  a->HOLD(a->BBS());
  a->GET(a->BBS(), 1);
  c.HOLD(c.BBS(), 2);
  c.GET(c.BBS(), 1);
  EXPECT_EQ(c.ERRORCODE(), 43);
  EXPECT_GE(counting.checks, 2000 / 50 - 1);
  EXPECT_FALSE(counting.locked);
}

// Another program's whole-file mark: every operation but OPEN waits for it, SHARE included (so
// start-up's HOLDBREAK bounds the wait); HOLDBREAK takes an unchanged mark as abandoned; OPEN
// clears it at once.
TEST_F(TwoStations, WholeFileMarkIsWaitedForUntilHoldBreak) {
  a->CLOSE(a->BBS());  // B keeps the file shared, so A's open replays no log over the mark
  forge_header_field(path("BBSUSERS.DAT"), data::format::off::mark, 4242);
  a->HOLDBREAK(120);
  auto t0 = clock.t;
  a->SHARE(a->BBS());
  ASSERT_EQ(a->ERRORCODE(), 0);
  EXPECT_GE(clock.t - t0, 120'000);
  EXPECT_LT(clock.t - t0, 122'000);
  t0 = clock.t;
  a->GET(a->BBS(), 1);  // the abandoned mark was cleared: no second wait
  EXPECT_EQ(a->ERRORCODE(), 0);
  EXPECT_EQ(clock.t, t0);
  forge_header_field(path("BBSUSERS.DAT"), data::format::off::mark, 4242);
  a->HOLDBREAK(30);
  t0 = clock.t;
  a->GET(a->BBS(), 1);
  EXPECT_EQ(a->ERRORCODE(), 0);
  EXPECT_GE(clock.t - t0, 30'000);
  EXPECT_LT(clock.t - t0, 32'000);
  a->CLOSE(a->BBS());
  b->CLOSE(b->BBS());
  forge_header_field(path("BBSUSERS.DAT"), data::format::off::mark, 4242);
  const auto t1 = clock.t;
  a->OPEN(a->BBS());
  ASSERT_EQ(a->ERRORCODE(), 0);
  a->GET(a->BBS(), 2);
  EXPECT_EQ(last_name(*a), "BAKER");
  EXPECT_EQ(clock.t, t1);
}

TEST_F(TwoStations, ReadsAndAddOpenAClosedFileThemselves) {
  a->CLOSE(a->BBS());
  a->GET(a->BBS(), 3);
  EXPECT_EQ(a->ERRORCODE(), 0);
  EXPECT_EQ(a->BBS().state(), data::OpenState::Shared);
  a->CLOSE(a->BBS());
  set_user(*a, "DAVIS");
  a->ADD(a->BBS());
  EXPECT_EQ(a->POINTER(a->BBS()), 4);
  a->CLOSE(a->BBS());
  a->SET(a->key(a->BBS(), data::bbs::USER_KEY));
  a->PREVIOUS(a->BBS());
  EXPECT_EQ(last_name(*a), "DAVIS");
}

TEST_F(TwoStations, CheckToolReportsSoundDamagedAndUnreadable) {
  const std::string tool = std::string(ORLEVAN_BUILD_DIR) + "/orlevan-check " + dir.string() + " >/dev/null";
  auto run = [&] { return WEXITSTATUS(std::system(tool.c_str())); };
  for (auto* s : {a.get(), b.get()}) s->CLOSE(s->BBS());
  a->CREATE(a->PHN());
  a->CREATE(a->PRG());
  EXPECT_EQ(run(), 0);
  corrupt(path("BBSUSERS.K01"), data::format::kPageSize + 16, "ZZZZ");
  EXPECT_EQ(run(), 1);
  std::filesystem::remove(path("BBSPHONE.K02"));
  EXPECT_EQ(run(), 2);
}

// Watches the data file's flushing word at every sync of any file.
struct FlushWatch : platform::FileSystemWrapper {
  using FileSystemWrapper::FileSystemWrapper;
  std::string data_path;
  std::vector<std::uint32_t> seen;  // the word at each sync
  struct File : platform::FileWrapper {
    FlushWatch& fs;
    File(std::unique_ptr<platform::File> f, FlushWatch& w) : FileWrapper(std::move(f)), fs(w) {}
    bool sync() override { return fs.look(), FileWrapper::sync(); }
    bool sync_fs() override { return fs.look(), FileWrapper::sync_fs(); }
  };
  std::uint32_t word() const { return flushing_word(data_path); }
  static std::uint32_t flushing_word(const std::string& path) {
    std::uint8_t b[4] = {};
    std::ifstream in(path, std::ios::binary);
    in.seekg(data::format::off::flushing);
    in.read(reinterpret_cast<char*>(b), sizeof b);
    return data::format::get32(b);
  }
  void look() { seen.push_back(word()); }
  std::unique_ptr<platform::File> open(const std::string& p, platform::OpenMode m,
                                       platform::OsError& e) override {
    auto f = target_.open(p, m, e);
    return f ? std::make_unique<File>(std::move(f), *this) : nullptr;
  }
  std::unique_ptr<platform::File> create(const std::string& p, platform::OsError& e) override {
    auto f = target_.create(p, e);
    return f ? std::make_unique<File>(std::move(f), *this) : nullptr;
  }
};

// The station holding the lock sets the header's flushing word while it waits for the disk (a
// hint for the stations waiting for the lock) and clears it after: through every sync of a
// durable write, a checkpoint and a clean close. A word left set by a station killed amid a sync
// is no damage, and the next write clears it.
TEST_F(StoreTest, FlushingWordIsSetWhileTheHolderWaitsForTheDisk) {
  FlushWatch watch(platform::real_file_system());
  watch.data_path = path("BBSUSERS.DAT");
  data::ThrowingHost watched(watch, clock);
  data::StoreOptions o;
  o.checkpoint_bytes = 8192;  // a few commits each
  {
    Station s(watched, o, dir.string());
    create_and_share(s, s.BBS());
    watch.seen.clear();  // the new files' own syncs
    for (int i = 0; i < 40; ++i) {
      set_user(s, "U" + std::to_string(i * 7 % 40));
      s.ADD(s.BBS());
      ASSERT_EQ(s.ERRORCODE(), 0);
      EXPECT_EQ(watch.word(), 0u);
    }
    s.CLOSE(s.BBS());
  }
  ASSERT_GT(watch.seen.size(), 40u);
  for (const std::uint32_t w : watch.seen) EXPECT_NE(w, 0u);

  corrupt(watch.data_path, data::format::off::flushing, std::string("\x01\0\0\0", 4));
  auto s = station();
  s->SHARE(s->BBS());
  ASSERT_EQ(s->ERRORCODE(), 0);
  s->GET(s->BBS(), 40);
  EXPECT_EQ(s->ERRORCODE(), 0);
  set_user(*s, "LAST");
  s->ADD(s->BBS());
  EXPECT_EQ(s->ERRORCODE(), 0);
  EXPECT_EQ(FlushWatch::flushing_word(watch.data_path), 0u);
}

}  // namespace
