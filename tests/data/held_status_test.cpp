// Held status is written in place without the log: only the slot, between an odd and an even
// write sequence, so that readers without the lock see it whole; and a dead station's hold
// survives the first opener's replay of older log records, unless a later write let it go.
#include <functional>

#include "tests/data/store_fixture.h"
#include "tests/fakes/fault_fs.h"

namespace {

using namespace storetest;
using data::Station;
namespace fmt = data::format;

// Records every write: file, offset, length, and for the data file whether its write sequence
// stood odd when the write came.
struct WriteLog : platform::FileSystemWrapper {
  using FileSystemWrapper::FileSystemWrapper;
  struct Write {
    std::string file;
    std::uint64_t off;
    std::size_t n;
    bool odd;
  };
  std::vector<Write> writes;

  struct Logged : platform::FileWrapper {
    WriteLog& fs;
    std::string name;
    Logged(WriteLog& o, std::string p, std::unique_ptr<platform::File> inner)
        : FileWrapper(std::move(inner)), fs(o), name(p.substr(p.find_last_of('/') + 1)) {}
    bool write_at(const void* b, std::size_t n, std::uint64_t off) override {
      std::uint8_t w[4] = {};
      const bool odd = inner_->read_at(w, 4, fmt::off::write_seq) == 4 && (fmt::get32(w) & 1);
      fs.writes.push_back({name, off, n, odd});
      return FileWrapper::write_at(b, n, off);
    }
  };
  std::unique_ptr<platform::File> open(const std::string& p, platform::OpenMode m,
                                       platform::OsError& e) override {
    auto f = target_.open(p, m, e);
    return f ? std::make_unique<Logged>(*this, p, std::move(f)) : nullptr;
  }
};

class HeldStatus : public StoreTest {
 protected:
  void SetUp() override {
    auto s = station();
    create_and_share(*s, s->PRG());
    for (int i = 1; i <= 6; ++i) {
      set_program(*s, "P" + std::to_string(i), i);
      s->ADD(s->PRG());
    }
    // Stops without closing: the next first opener replays these records.
  }
  fmt::DataHeader header() {
    std::ifstream in(path("BBSPRGMS.DAT"), std::ios::binary);
    std::uint8_t h[fmt::kHeaderSize];
    in.read(reinterpret_cast<char*>(h), sizeof h);
    fmt::DataHeader d;
    EXPECT_TRUE(d.read(h));
    return d;
  }
  // Whether another station holds record n, as a read with a hold that does not wait finds it
  // (0 free, 43 held, 35 no such record).
  static int hold_code(Station& s, std::int64_t n) {
    s.HOLD(s.PRG(), 0);
    s.GET(s.PRG(), n);
    const int code = s.ERRORCODE();
    if (code == 0) s.RELEASE(s.PRG());
    return code;
  }
};

TEST_F(HeldStatus, IsWrittenToTheSlotAloneBetweenAnOddAndAnEvenSequence) {
  WriteLog log(platform::real_file_system());
  data::ThrowingHost log_host(log, clock);
  Station a(log_host, {}, dir.string());
  a.SHARE(a.PRG());
  auto b = station();
  b->SHARE(b->PRG());
  const fmt::DataHeader h0 = header();
  auto& f = a.PRG();
  // A hold taken, moved to another record (one write of both slots), let go.
  const std::function<void()> steps[] = {[&] { a.HOLD(f), a.GET(f, 3); }, [&] { a.HOLD(f), a.GET(f, 5); },
                                         [&] { a.RELEASE(f); }};
  const std::vector<std::uint32_t> slots[] = {{3}, {3, 5}, {5}};
  std::uint32_t seq = h0.write_seq;
  for (int i = 0; i < 3; ++i) {
    log.writes.clear();
    steps[i]();
    ASSERT_EQ(a.ERRORCODE(), 0);
    std::vector<std::uint32_t> written;
    for (const auto& w : log.writes) {
      ASSERT_EQ(w.file, "BBSPRGMS.DAT") << "step " << i << ": no log record, no key page";
      if (w.off == fmt::off::write_seq && w.n == 4) continue;  // the sequence itself
      ASSERT_GE(w.off, fmt::kHeaderSize) << "step " << i << ": the header stays as it is";
      EXPECT_TRUE(w.odd) << "step " << i << ": written while the sequence is even";
      EXPECT_EQ((w.off - fmt::kHeaderSize) % h0.slot_size, 0u);
      EXPECT_EQ(w.n, h0.slot_size);
      written.push_back(std::uint32_t((w.off - fmt::kHeaderSize) / h0.slot_size + 1));
    }
    EXPECT_EQ(written, slots[i]) << "step " << i;
    const fmt::DataHeader h = header();
    EXPECT_EQ(h.write_seq % 2, 0u);
    EXPECT_GT(h.write_seq, seq);
    seq = h.write_seq;
    EXPECT_EQ(h.changes, h0.changes);
    EXPECT_EQ(h.applied_seq, h0.applied_seq);
    EXPECT_EQ(h.log_end, h0.log_end);
    // The other station reads on without the lock, and its locked reads see the holds.
    fakes::FaultFileSystem counting(platform::real_file_system());
    data::ThrowingHost counting_host(counting, clock);
    Station c(counting_host, {}, dir.string());
    c.SHARE(c.PRG());
    counting.reset_counts();
    c.GET(c.PRG(), 5);
    EXPECT_EQ(program_name(c), "P5");
    EXPECT_EQ(counting.calls(fakes::Call::Lock), 0) << "step " << i;
    EXPECT_EQ(hold_code(*b, 3), i == 0 ? 43 : 0) << "step " << i;
    EXPECT_EQ(hold_code(*b, 5), i == 1 ? 43 : 0) << "step " << i;
  }
}

// A station holds record 3 and stops without closing; the next first opener replays the log from
// before the hold. What each case does before and after the hold, and what the opener finds.
TEST_F(HeldStatus, ADeadStationsHoldOutlivesTheFirstOpenersReplay) {
  using Op = std::function<void(Station&)>;
  auto put = [](std::int64_t n, const std::string& name) {
    return [=](Station& s) {
      s.GET(s.PRG(), n);
      set_program(s, name, n);
      s.PUT(s.PRG());
    };
  };
  const Op none = [](Station&) {};
  const Op remove = [](Station& s) { s.GET(s.PRG(), 3), s.DELETE(s.PRG()); };
  const Op add = [](Station& s) { set_program(s, "NEW"), s.ADD(s.PRG()); };
  struct Case {
    const char* name;
    Op before, after;
    int code;  // of another station's read with a hold of record 3
  } cases[] = {
      {"held", none, none, 43},
      {"written twice before the hold", [&](Station& s) { put(3, "X1")(s), put(3, "X2")(s); }, none, 43},
      {"its slot reused before the hold", [&](Station& s) { remove(s), add(s); }, none, 43},
      {"other records written after it", none,
       [&](Station& s) {
         add(s);
         auto other = station();
         other->SHARE(other->PRG());
         put(5, "X5")(*other);
       },
       43},
      {"let go", none, [](Station& s) { s.RELEASE(s.PRG()); }, 0},
      {"written by the holder", none, [](Station& s) { set_program(s, "X3"), s.PUT(s.PRG()); }, 0},
      {"written back unchanged by the holder", none, [](Station& s) { s.PUT(s.PRG()); }, 0},
      {"deleted by the holder", none, [](Station& s) { s.DELETE(s.PRG()); }, 35},
      {"deleted and its slot reused", none, [&](Station& s) { s.DELETE(s.PRG()), add(s); }, 0},
  };
  const testsupport::DiskImage base = testsupport::save_disk(temp);
  for (const Case& c : cases) {
    testsupport::load_disk(temp, base);
    {
      auto a = station();
      a->SHARE(a->PRG());
      c.before(*a);
      a->HOLD(a->PRG());
      a->GET(a->PRG(), 3);
      ASSERT_EQ(a->ERRORCODE(), 0) << c.name;
      c.after(*a);
      ASSERT_EQ(a->ERRORCODE(), 0) << c.name;
    }
    auto b = station();
    b->SHARE(b->PRG());
    EXPECT_EQ(hold_code(*b, 3), c.code) << c.name;
    EXPECT_EQ(hold_code(*b, 4), 0) << c.name;
  }
}

// The holder's PUT of the record unchanged reached the log, and the station was killed before it
// wrote anything in place: the replay completes the PUT, which let the hold go.
TEST_F(HeldStatus, AReleaseCommittedButNotAppliedIsReplayed) {
  {
    fakes::FaultFileSystem dying(platform::real_file_system());
    data::ThrowingHost dying_host(dying, clock);
    auto a = std::make_unique<Station>(dying_host, data::StoreOptions{}, dir.string());
    a->SHARE(a->PRG());
    a->HOLD(a->PRG());
    a->GET(a->PRG(), 3);
    ASSERT_EQ(a->ERRORCODE(), 0);
    dying.add(fakes::FaultRule::crash(fakes::Call::Sync, 1));  // the log record's sync
    EXPECT_THROW(a->PUT(a->PRG()), fakes::Crash);
  }
  auto b = station();
  b->SHARE(b->PRG());
  EXPECT_EQ(hold_code(*b, 3), 0);
}

}  // namespace
