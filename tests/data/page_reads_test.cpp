// Keyed operations read a few pages whatever the size of the file; NEXT goes on from its kept leaf.
#include "tests/data/store_fixture.h"

namespace {

using namespace storetest;
using data::Station;

// Counts the reads of every file.
struct CountingFiles : platform::FileSystemWrapper {
  using FileSystemWrapper::FileSystemWrapper;
  long reads = 0;
  struct Counted : platform::FileWrapper {
    CountingFiles& fs;
    Counted(CountingFiles& o, std::unique_ptr<platform::File> inner) : FileWrapper(std::move(inner)), fs(o) {}
    long read_at(void* b, std::size_t n, std::uint64_t off) override {
      return ++fs.reads, FileWrapper::read_at(b, n, off);
    }
  };
  std::unique_ptr<platform::File> open(const std::string& p, platform::OpenMode m,
                                       platform::OsError& e) override {
    auto f = target_.open(p, m, e);
    return f ? std::make_unique<Counted>(*this, std::move(f)) : nullptr;
  }
};

TEST_F(StoreTest, KeyedOperationsReadFewPagesOfALargeFile) {
  {
    auto s = station();
    create_and_share(*s, s->PRG());
    for (int i = 0; i < 6000; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "F%06d", (i * 7919) % 6000);
      set_program(*s, buf, i);
      s->ADD(s->PRG());
    }
  }
  CountingFiles counting(platform::real_file_system());
  data::ThrowingHost counting_host(counting, clock);
  data::StoreOptions o;
  o.sync = false;
  Station s(counting_host, o, dir.string());
  auto& f = s.PRG();
  s.SHARE(f);
  auto reads_of = [&](auto&& op) {
    const long before = counting.reads;
    op();
    EXPECT_EQ(s.ERRORCODE(), 0);
    return counting.reads - before;
  };
  const auto name = s.key(f, data::prg::PROG_KEY);
  set_program(s, "F003000");
  // Header, log header, log probe, then the path from the root (height 3) and the slot.
  EXPECT_LE(reads_of([&] { s.SET(name, name); }), 3 + 3 + 3 + 3);
  EXPECT_LE(reads_of([&] { s.NEXT(f); }), 3 + 3 + 1 + 3);
  EXPECT_EQ(program_name(s), "F003000");
  // Reading on: the header, the log and the slot; the leaf comes from the kept place.
  long most = 0;
  for (int i = 0; i < 500; ++i) most = std::max(most, reads_of([&] { s.NEXT(f); }));
  EXPECT_LE(most, 3 + 1 + 2);
  EXPECT_EQ(program_name(s), "F003500");
  EXPECT_LE(reads_of([&] { s.GET(f, 17); }), 3 + 1);
}

}  // namespace
