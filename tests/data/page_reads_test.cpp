// Keyed operations read a few pages whatever the size of the file; NEXT goes on from its kept leaf.
#include <map>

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

// Records the advice given for the mappings of every file (by file name).
struct AdvisedFiles : platform::FileSystemWrapper {
  using FileSystemWrapper::FileSystemWrapper;
  using Advice = platform::Mapping::Advice;
  std::map<std::string, std::vector<Advice>> given;
  std::map<std::string, std::vector<std::size_t>> soon;  // the offsets advised Soon, by file name
  std::map<std::string, int> maps;                       // read-only mappings made, by file name
  bool grows = true;  // false: no mapping grows in place (each is made anew)
  struct Advised : platform::Mapping {
    std::unique_ptr<platform::Mapping> inner;
    std::vector<Advice>& log;
    std::vector<std::size_t>& soon;
    const bool& grows;
    Advised(std::unique_ptr<platform::Mapping> m, std::vector<Advice>& l, std::vector<std::size_t>& s,
            const bool& g)
        : inner(std::move(m)), log(l), soon(s), grows(g) {}
    const std::uint8_t* data() const override { return inner->data(); }
    std::size_t size() const override { return inner->size(); }
    std::uint8_t* writable() const override { return inner->writable(); }
    void advise(Advice a, std::size_t off, std::size_t n) const override {
      if (a == Advice::Soon) {
        soon.push_back(off);  // a hint for a few pages: not the file's read-around
        return inner->advise(a, off, n);
      }
      log.push_back(a);
      inner->advise(a, off, n);
    }
    bool grow(std::size_t n) override { return grows && inner->grow(n); }
  };
  struct File : platform::FileWrapper {
    std::vector<Advice>& log;
    std::vector<std::size_t>& soon;
    int& maps;
    const bool& grows;
    File(std::unique_ptr<platform::File> f, std::vector<Advice>& l, std::vector<std::size_t>& s, int& m,
         const bool& g)
        : FileWrapper(std::move(f)), log(l), soon(s), maps(m), grows(g) {}
    std::unique_ptr<platform::Mapping> map(std::size_t n, bool writable) override {
      auto m = FileWrapper::map(n, writable);
      if (!writable) ++maps;
      return m ? std::make_unique<Advised>(std::move(m), log, soon, grows) : nullptr;
    }
  };
  std::unique_ptr<platform::File> open(const std::string& p, platform::OpenMode m,
                                       platform::OsError& e) override {
    auto f = target_.open(p, m, e);
    return f ? std::make_unique<File>(std::move(f), given[p], soon[p], maps[p], grows) : nullptr;
  }
  // The advice each mapped file was given last.
  std::vector<Advice> last() const {
    std::vector<Advice> out;
    for (const auto& [name, log] : given)
      if (!log.empty()) out.push_back(log.back());
    return out;
  }
};

// n programs added to an open file out of name order (P0, P7, P14, ...).
void add_programs(Station& s, int n) {
  for (int i = 0; i < n; ++i) {
    set_program(s, "P" + std::to_string(i * 7 % n), i);
    s.ADD(s.PRG());
  }
}

TEST_F(StoreTest, MappingsReadAroundInSmallFilesAndInScans) {
  {
    auto s = station();
    create_and_share(*s, s->PRG());
    add_programs(*s, 300);
  }
  using Advice = platform::Mapping::Advice;
  const std::vector<Advice> around(3, Advice::Normal), one_page(3, Advice::Random);
  for (const bool small : {true, false}) {
    SCOPED_TRACE(small ? "small files" : "large files");
    AdvisedFiles advised(platform::real_file_system());
    data::ThrowingHost host(advised, clock);
    data::StoreOptions o;
    o.sync = false;
    if (!small) o.read_around_bytes = 4096;  // every file past it
    Station s(host, o, dir.string());
    auto& f = s.PRG();
    s.SHARE(f);
    const auto name = s.key(f, data::prg::PROG_KEY);
    s.SET(name);
    s.NEXT(f);  // the data file and the name key are mapped
    s.GET(f, 1);
    s.SET(s.key(f, data::prg::FSIZE_KEY));
    s.NEXT(f);  // and the size key
    EXPECT_EQ(advised.last(), small ? around : one_page);
    // A browse table's page of NEXTs is no scan; a longer run is, until the next SET.
    for (int i = 0; i < 40; ++i) s.NEXT(f);
    EXPECT_EQ(advised.last(), small ? around : one_page);
    for (int i = 0; i < 100; ++i) s.NEXT(f);
    EXPECT_EQ(s.ERRORCODE(), 0);
    EXPECT_EQ(advised.last(), around);
    s.SET(name);
    EXPECT_EQ(advised.last(), small ? around : one_page);
  }
}

// A SET by value that met the disk asks at once for the records that the entries from its position
// name (Soon, at their slots in the data file); one that found its pages in memory, or one on files
// read around, asks for nothing. SET and NEXT give the same either way.
TEST_F(StoreTest, ASetThatMetTheDiskAsksForTheNextRecordsAtOnce) {
  {
    auto s = station();
    create_and_share(*s, s->PRG());
    add_programs(*s, 300);
  }
  const std::size_t slot = data::format::kSlotPrefix + data::prg::kRecordLength;
  std::vector<std::string> first_names;
  for (const bool small : {false, true})
    for (const bool slow : {false, true}) {
      SCOPED_TRACE(std::string(small ? "small files, " : "large files, ") + (slow ? "slow" : "fast"));
      fakes::FakeClock timing;
      timing.step_us = slow ? 30 : 0;  // each SET takes as long as a read from the disk, or no time
      AdvisedFiles advised(platform::real_file_system());
      data::ThrowingHost host(advised, timing);
      data::StoreOptions o;
      o.sync = false;
      if (!small) o.read_around_bytes = 4096;
      Station s(host, o, dir.string());
      auto& f = s.PRG();
      s.SHARE(f);
      const auto name = s.key(f, data::prg::PROG_KEY);
      set_program(s, "P15");
      s.SET(name, name);
      std::vector<std::size_t> slots;
      std::vector<std::string> names;
      for (int i = 0; i < 16; ++i) {
        s.NEXT(f);
        ASSERT_EQ(s.ERRORCODE(), 0);
        slots.push_back(data::format::kHeaderSize + std::size_t(s.POINTER(f) - 1) * slot);
        names.push_back(program_name(s));
      }
      std::vector<std::size_t> asked;
      for (const auto& [file, offs] : advised.soon)
        if (file.ends_with(data::kProgramsFile.file_name)) asked = offs;
      if (small || !slow) {
        EXPECT_TRUE(asked.empty());
      } else {  // the entries up to the end of the leaf
        ASSERT_FALSE(asked.empty());
        ASSERT_LE(asked.size(), slots.size());
        EXPECT_EQ(asked, std::vector<std::size_t>(slots.begin(), slots.begin() + long(asked.size())));
      }
      if (first_names.empty()) first_names = names;
      EXPECT_EQ(names, first_names);
      EXPECT_EQ(names.front(), "P15");
    }
}

// A station's mappings grow in place with the files: each file is mapped once while it is open,
// however far it grows, and what was read before and after stays readable.
TEST_F(StoreTest, MappingsGrowInPlaceWithTheFiles) {
  AdvisedFiles advised(platform::real_file_system());
  data::ThrowingHost host(advised, clock);
  data::StoreOptions o;
  o.sync = false;
  Station s(host, o, dir.string());
  auto& f = s.PRG();
  create_and_share(s, f);
  const auto name = s.key(f, data::prg::PROG_KEY);
  auto biggest = [&] {
    std::uintmax_t most = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() != ".WAL") most = std::max(most, e.file_size());
    return most;
  };
  int added = 0;
  // Past the first mapping's room (1 MiB) and that of its first growth.
  while (biggest() < (3u << 20)) {
    for (int i = 0; i < 500; ++i, ++added) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "G%06d", (added * 7919) % 100000);
      set_program(s, buf, added);
      s.ADD(f);
      ASSERT_EQ(s.ERRORCODE(), 0);
    }
    // Read without the lock: the first and the last record and key map or grow the mappings.
    for (const std::int64_t n : {1, added}) {
      s.GET(f, n);
      ASSERT_EQ(s.ERRORCODE(), 0);
      s.SET(name);
      s.NEXT(f);
      ASSERT_EQ(s.ERRORCODE(), 0);
    }
  }
  int mapped = 0;
  for (const auto& [file, n] : advised.maps) {
    SCOPED_TRACE(file);
    EXPECT_LE(n, 1);
    mapped += n;
  }
  EXPECT_GE(mapped, 2);
  s.SET(name);
  s.NEXT(f);
  EXPECT_EQ(program_name(s), "G000000");
}

// Where a mapping cannot grow in place, a file grown past it is mapped anew, and what a read
// without the lock took from the old mapping stays valid to the end of that read: one SKIP over the
// whole name key steps between pages of the first mapping and pages past it.
TEST_F(StoreTest, AMappingMadeAnewKeepsTheOldOneToTheEndOfTheRead) {
  AdvisedFiles fixed(platform::real_file_system());
  fixed.grows = false;
  data::ThrowingHost fixed_host(fixed, clock);
  data::StoreOptions o;
  o.sync = false;
  Station reader(fixed_host, o, dir.string()), writer(host, o, dir.string());
  create_and_share(writer, writer.PRG());
  reader.SHARE(reader.PRG());
  const auto name = reader.key(reader.PRG(), data::prg::PROG_KEY);
  reader.SET(name);
  reader.NEXT(reader.PRG());  // the name key mapped while it is small (its first mapping: 1 MiB)
  const std::string key_file = path("BBSPRGMS.K01");
  ASSERT_EQ(fixed.maps[key_file], 1);
  int added = 0;
  std::string last;
  for (; std::filesystem::file_size(key_file) < (5u << 20) / 4; ++added) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "M%07d", int((std::int64_t(added) * 7919) % 1000003));
    last = std::max(last, std::string(buf));
    set_program(writer, buf, added);
    writer.ADD(writer.PRG());
    ASSERT_EQ(writer.ERRORCODE(), 0);
  }
  reader.SET(name);
  reader.SKIP(reader.PRG(), added - 1);
  reader.NEXT(reader.PRG());
  ASSERT_EQ(reader.ERRORCODE(), 0);
  EXPECT_EQ(program_name(reader), last);
  EXPECT_EQ(fixed.maps[key_file], 2);
}

}  // namespace
