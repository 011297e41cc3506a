// A write or sync that fails halts the program, and the files stay as before the operation.
#include "data/verify.h"
#include "tests/data/store_fixture.h"
#include "tests/fakes/fault_fs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace storetest;
using data::Station;
using fakes::Call;

class FaultTest : public StoreTest {
 protected:
  fakes::FaultFileSystem faulty{platform::real_file_system()};
  data::ThrowingHost faulty_host{faulty, clock};
  std::string failing;  // the file whose writes or syncs fail() makes fail

  // Every call of the kind on the failing file fails from now on, until heal().
  void fail(Call c, int err) { faulty.add(fakes::FaultRule::fail(c, 1, err).on(failing).always()); }
  void heal() { faulty.clear_rules(); }
  long syncs() const { return faulty.calls(Call::Sync); }

  std::unique_ptr<Station> durable_station() {
    return std::make_unique<Station>(faulty_host, data::StoreOptions{}, dir.string());
  }
  void SetUp() override {
    auto s = station();
    s->CREATE(s->BBS());
  }
};

TEST_F(FaultTest, FailedLogWriteHaltsBeforeAnythingIsWritten) {
  failing = "BBSUSERS.WAL";
  {
    auto a = durable_station();
    a->SHARE(a->BBS());
    set_user(*a, "FIRST");
    a->ADD(a->BBS());
    ASSERT_EQ(a->ERRORCODE(), 0);
    fail(Call::Write, ENOSPC);
    set_user(*a, "SECOND");
    try {
      a->ADD(a->BBS());
      ADD_FAILURE() << "no halt";
    } catch (const data::StoreHalted& h) {
      // A full disk is no access error: the table's own "unknown", and the system's words in the dump.
      EXPECT_EQ(h.report.code_line, "ERROR CODE:14 UNKNOWN DOS ERROR");
      EXPECT_EQ(h.report.dos_line, "DOS ERROR :0 ");
    }
  }
  heal();
  const auto dump = testsupport::slurp(path("VORTANE.DMP"));
  EXPECT_NE(std::string(dump.begin(), dump.end()).find("\nOS ERROR: No space left on device\n"),
            std::string::npos);
  auto t = station();
  t->SHARE(t->BBS());
  EXPECT_EQ(users_forward(*t), std::vector<std::string>{"FIRST"});
}

TEST_F(FaultTest, FailedSyncIsNeverReportedAsSuccess) {
  failing = "BBSUSERS.WAL";
  auto a = durable_station();
  a->SHARE(a->BBS());
  set_user(*a, "FIRST");
  const long before = syncs();
  a->ADD(a->BBS());
  ASSERT_EQ(a->ERRORCODE(), 0);
  EXPECT_GT(syncs(), before);  // durable: synced before success
  fail(Call::Sync, EIO);
  set_user(*a, "SECOND");
  try {
    a->ADD(a->BBS());
    FAIL() << "no halt";
  } catch (const data::StoreHalted& h) {
    EXPECT_EQ(h.report.subject, path("BBSUSERS.WAL"));
    EXPECT_EQ(h.report.code_line, "ERROR CODE:5 ACCESS DENIED");
  }
}

// Whether the data file's lock was held when the halt window showed.
struct LockWatch : data::ThrowingHost {
  using ThrowingHost::ThrowingHost;
  std::string watched;
  bool locked = false;
  [[noreturn]] void halt(const data::HaltReport& r) override {
    platform::OsError e;
    auto f = files().open(watched, platform::OpenMode::ReadOnly, e);
    locked = f && f->is_locked_by_other(data::format::kLockByte, 1, true);
    ThrowingHost::halt(r);
  }
};

TEST_F(FaultTest, FailedInPlaceWriteHaltsAndTheNextStationCompletesTheOperation) {
  failing = "BBSUSERS.K01";
  auto watcher = station();  // open throughout: it replays the log's tail, not the whole log
  watcher->SHARE(watcher->BBS());
  LockWatch watch(faulty, clock);
  watch.watched = path("BBSUSERS.DAT");
  auto a = std::make_unique<Station>(watch, data::StoreOptions{}, dir.string());
  a->SHARE(a->BBS());
  set_user(*a, "FIRST");
  a->ADD(a->BBS());
  fail(Call::Write, ENOSPC);
  set_user(*a, "SECOND");
  EXPECT_THROW(a->ADD(a->BBS()), data::StoreHalted);  // committed in the log, not all in place
  EXPECT_FALSE(watch.locked);                         // other stations need not wait for the halted one
  a.reset();
  heal();
  data::VerifyReport before;
  data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, before);
  EXPECT_EQ(before.status, data::VerifyReport::Damaged);
  EXPECT_NE(testing::PrintToString(before.lines).find("not yet applied"), std::string::npos);
  EXPECT_EQ(users_forward(*watcher), (std::vector<std::string>{"FIRST", "SECOND"}));
  watcher->CLOSE(watcher->BBS());
  data::VerifyReport r;
  data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, r);
  EXPECT_EQ(r.status, data::VerifyReport::Sound) << testing::PrintToString(r.lines);
}

// A committed record left unapplied by an earlier version of the program (magic "ORLW", byte-wise
// checksum) is still completed by the next station.
TEST_F(FaultTest, UnappliedRecordOfTheEarlierLogFormIsCompleted) {
  using namespace data::format;
  failing = "BBSUSERS.K01";
  auto watcher = station();
  watcher->SHARE(watcher->BBS());
  auto a = durable_station();
  a->SHARE(a->BBS());
  set_user(*a, "FIRST");
  a->ADD(a->BBS());
  fail(Call::Write, ENOSPC);
  set_user(*a, "SECOND");
  EXPECT_THROW(a->ADD(a->BBS()), data::StoreHalted);
  a.reset();
  heal();
  // Rewrite the waiting record in the earlier form.
  const std::vector<std::uint8_t> dat = testsupport::slurp(path("BBSUSERS.DAT"));
  std::vector<std::uint8_t> log = testsupport::slurp(path("BBSUSERS.WAL"));
  const std::size_t pos = std::size_t(get64(&dat[off::log_end]));
  ASSERT_LE(pos + kLogRecordHead, log.size());
  ASSERT_EQ(get32(&log[pos]), kLogRecordMagic);
  const std::size_t body = get32(&log[pos + 20]);
  ASSERT_LE(pos + kLogRecordHead + body + 8, log.size());
  put32(&log[pos], kOldLogRecordMagic);
  std::uint8_t sum[8];
  put64(sum, fnv64(&log[pos + kLogRecordHead], body, fnv64(&log[pos], kLogRecordHead)));
  corrupt(path("BBSUSERS.WAL"), pos, std::string(reinterpret_cast<const char*>(&log[pos]), 4));
  corrupt(path("BBSUSERS.WAL"), pos + kLogRecordHead + body,
          std::string(reinterpret_cast<const char*>(sum), 8));
  data::VerifyReport before;  // the checker reads the earlier form as the store does
  data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, before);
  EXPECT_NE(testing::PrintToString(before.lines).find("not yet applied"), std::string::npos);
  EXPECT_EQ(users_forward(*watcher), (std::vector<std::string>{"FIRST", "SECOND"}));
}

}  // namespace

namespace {

// A hold is advisory: the held read commits its status without a sync, the PUT after it syncs
// once, and a crash-free reopen sees both.
TEST_F(FaultTest, HeldReadDoesNotSyncAndThePutAfterItSyncsOnce) {
  auto a = durable_station();
  a->SHARE(a->BBS());
  set_user(*a, "FIRST");
  a->ADD(a->BBS());
  ASSERT_EQ(a->ERRORCODE(), 0);
  const std::int64_t n = a->POINTER(a->BBS());
  long before = syncs();
  a->HOLD(a->BBS());
  a->GET(a->BBS(), n);
  ASSERT_EQ(a->ERRORCODE(), 0);
  EXPECT_EQ(syncs(), before) << "the held read synced";
  auto b = station();
  b->SHARE(b->BBS());
  b->GET(b->BBS(), n);
  b->PUT(b->BBS());
  EXPECT_EQ(b->ERRORCODE(), 33) << "the hold is visible to another station";
  before = syncs();
  set_user(*a, "SECOND");
  a->PUT(a->BBS());
  ASSERT_EQ(a->ERRORCODE(), 0);
  EXPECT_EQ(syncs(), before + 1);
  b->GET(b->BBS(), n);
  EXPECT_EQ(last_name(*b), "SECOND");
}

}  // namespace
