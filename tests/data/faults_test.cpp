// A write or sync that fails halts the program, and the files stay as before the operation.
#include "data/verify.h"
#include "tests/data/store_fixture.h"

namespace {

using namespace storetest;
using data::Station;

// Files whose name ends in `suffix` fail their writes or syncs while armed.
struct FaultyFiles : platform::FileSystemWrapper {
  using FileSystemWrapper::FileSystemWrapper;
  std::string suffix;
  bool fail_writes = false, fail_syncs = false;
  int syncs = 0;

  struct FaultyFile : platform::File {
    FaultyFiles& fs;
    std::unique_ptr<platform::File> f;
    bool matches;
    FaultyFile(FaultyFiles& o, std::unique_ptr<platform::File> inner, bool m) : fs(o), f(std::move(inner)), matches(m) {}
    long read_at(void* b, std::size_t n, std::uint64_t off) override { return f->read_at(b, n, off); }
    bool write_at(const void* b, std::size_t n, std::uint64_t off) override {
      if (matches && fs.fail_writes) return error_ = {5, 28}, false;
      return f->write_at(b, n, off);
    }
    std::int64_t size() override { return f->size(); }
    bool truncate(std::uint64_t n) override { return f->truncate(n); }
    bool sync() override {
      ++fs.syncs;
      if (matches && fs.fail_syncs) return error_ = {5, 5}, false;
      return f->sync();
    }
    bool lock(std::uint64_t o, std::uint64_t l, bool x, bool w) override { return f->lock(o, l, x, w); }
    void unlock(std::uint64_t o, std::uint64_t l) override { f->unlock(o, l); }
    bool is_locked_by_other(std::uint64_t o, std::uint64_t l, bool x) override { return f->is_locked_by_other(o, l, x); }
    bool read_only() const override { return f->read_only(); }
  };
  std::unique_ptr<platform::File> wrap(std::unique_ptr<platform::File> f, const std::string& p) {
    if (!f) return f;
    const bool m = p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0;
    return std::make_unique<FaultyFile>(*this, std::move(f), m);
  }
  std::unique_ptr<platform::File> open(const std::string& p, platform::OpenMode m, platform::OsError& e) override {
    return wrap(target_.open(p, m, e), p);
  }
  std::unique_ptr<platform::File> create(const std::string& p, platform::OsError& e) override {
    return wrap(target_.create(p, e), p);
  }
};

class FaultTest : public StoreTest {
 protected:
  FaultyFiles faulty{platform::real_file_system()};
  data::ThrowingHost faulty_host{faulty, clock};

  std::unique_ptr<Station> durable_station() {
    return std::make_unique<Station>(faulty_host, data::StoreOptions{}, dir.string());
  }
  void SetUp() override {
    auto s = station();
    s->CREATE(s->BBS());
  }
};

TEST_F(FaultTest, FailedLogWriteHaltsBeforeAnythingIsWritten) {
  faulty.suffix = "BBSUSERS.WAL";
  {
    auto a = durable_station();
    a->SHARE(a->BBS());
    set_user(*a, "FIRST");
    a->ADD(a->BBS());
    ASSERT_EQ(a->ERRORCODE(), 0);
    faulty.fail_writes = true;
    set_user(*a, "SECOND");
    EXPECT_THROW(a->ADD(a->BBS()), data::StoreHalted);
  }
  faulty.fail_writes = false;
  auto t = station();
  t->SHARE(t->BBS());
  EXPECT_EQ(users_forward(*t), std::vector<std::string>{"FIRST"});
}

TEST_F(FaultTest, FailedSyncIsNeverReportedAsSuccess) {
  faulty.suffix = "BBSUSERS.WAL";
  auto a = durable_station();
  a->SHARE(a->BBS());
  set_user(*a, "FIRST");
  const int before = faulty.syncs;
  a->ADD(a->BBS());
  ASSERT_EQ(a->ERRORCODE(), 0);
  EXPECT_GT(faulty.syncs, before);  // durable: synced before success
  faulty.fail_syncs = true;
  set_user(*a, "SECOND");
  try {
    a->ADD(a->BBS());
    FAIL() << "no halt";
  } catch (const data::StoreHalted& h) {
    EXPECT_EQ(h.report.subject, path("BBSUSERS.WAL"));
    EXPECT_EQ(h.report.code_line, "ERROR CODE:5 ACCESS DENIED");
  }
}

TEST_F(FaultTest, FailedInPlaceWriteHaltsAndTheNextStationCompletesTheOperation) {
  faulty.suffix = "BBSUSERS.K01";
  auto a = durable_station();
  a->SHARE(a->BBS());
  set_user(*a, "FIRST");
  a->ADD(a->BBS());
  faulty.fail_writes = true;
  set_user(*a, "SECOND");
  EXPECT_THROW(a->ADD(a->BBS()), data::StoreHalted);  // committed in the log, not all in place
  a.reset();
  faulty.fail_writes = false;
  auto t = station();
  t->SHARE(t->BBS());
  EXPECT_EQ(users_forward(*t), (std::vector<std::string>{"FIRST", "SECOND"}));
  t->CLOSE(t->BBS());
  data::VerifyReport r;
  data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, r);
  EXPECT_EQ(r.status, data::VerifyReport::Sound) << testing::PrintToString(r.lines);
}

}  // namespace
