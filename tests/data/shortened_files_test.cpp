// A data or key file shortened underneath a station that has it mapped (another program truncates
// it, copies over it): the station gives what a station reading the files with read calls gives
// (the damage reported, 36 or 38) and goes on; the file grown back, it reads what the file holds
// again, never zeros left from the shortened one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "tests/data/store_env.h"
#include "tests/data/store_fixture.h"
#include "tests/fakes/fault_fs.h"

namespace {

using namespace storetest;
using data::Station;
namespace prg = data::prg;

constexpr std::size_t kPage = 4096;  // the truncations keep whole pages of the system's size
constexpr int kRecords = 2000;       // a data file of ~400 KiB, key files of some dozen pages

class ShortenedFiles : public StoreTest {
 protected:
  void SetUp() override {
    auto s = station();
    create_and_share(*s, s->PRG());
    for (int i = 0; i < kRecords; ++i) {
      set_program(*s, "P" + std::to_string(i * 7919 % kRecords), i);
      s->ADD(s->PRG());
      ASSERT_EQ(s->ERRORCODE(), 0);
    }
    s->CLOSE(s->PRG());
    pristine = testsupport::save_disk(temp);
  }
  // A station reading through mappings (mapped) or with read calls only; no key pages cached, so
  // that both meet the damage at the same read.
  std::unique_ptr<Station> reader(bool mapped) {
    data::StoreOptions o;
    o.sync = false;
    o.cache_pages = 0;
    o.unlocked_reads = mapped;
    auto s = std::make_unique<Station>(mapped ? counted_host : host, o, dir.string());
    s->SHARE(s->PRG());
    EXPECT_EQ(s->ERRORCODE(), 0);
    return s;
  }
  static void shorten(const std::string& path, std::size_t to) {
    ASSERT_EQ(::truncate(path.c_str(), off_t(to)), 0);
  }
  // The file as it was made, written over what is there (grown back where it was shortened).
  void restore() {
    for (const auto& [name, bytes] : pristine) {
      if (bytes.empty()) continue;
      FILE* f = std::fopen(path(name).c_str(), "r+b");
      ASSERT_TRUE(f);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }

  testsupport::DiskImage pristine;
  fakes::FaultFileSystem counted{platform::real_file_system()};  // the mapped readers' calls
  data::ThrowingHost counted_host{counted, clock};
};

// The code a read ends with, a halt's included.
int outcome(Station& s, const std::function<void(Station&)>& read) {
  try {
    read(s);
    return s.ERRORCODE();
  } catch (const data::StoreHalted& h) {
    return h.report.code;
  }
}

TEST_F(ShortenedFiles, GiveTheCodesOfReadCallsAndReadTheFileGrownBack) {
  const std::size_t dat = pristine.at("BBSPRGMS.DAT").size(), key = pristine.at("BBSPRGMS.K01").size();
  struct Cut {
    const char* file;
    std::size_t to;
  };
  const Cut cuts[] = {{"BBSPRGMS.DAT", dat / 2 / kPage * kPage},
                      {"BBSPRGMS.DAT", 0},
                      {"BBSPRGMS.K01", key / 2 / kPage * kPage}};
  struct Read {
    const char* what;
    bool keyed;  // reads a key file
    std::function<void(Station&)> run;
  };
  auto scan = [](Station& s, bool by_key) {
    if (by_key)
      s.SET(s.key(s.PRG(), prg::PROG_KEY));
    else
      s.SET(s.PRG());
    for (s.NEXT(s.PRG()); s.ERRORCODE() == 0; s.NEXT(s.PRG())) {
    }
  };
  const Read reads[] = {
      {"GET", false, [](Station& s) { s.GET(s.PRG(), kRecords - 1); }},
      {"GET held", false,
       [](Station& s) {  // under the lock
         s.HOLD(s.PRG());
         s.GET(s.PRG(), kRecords - 1);
         s.RELEASE(s.PRG());
       }},
      {"scan", false, [&](Station& s) { scan(s, false); }},
      {"scan by name", true, [&](Station& s) { scan(s, true); }},
  };
  for (const Cut& c : cuts) {
    for (const Read& r : reads) {
      SCOPED_TRACE(testing::Message() << c.file << " cut to " << c.to << ", " << r.what);
      auto mapped = reader(true), plain = reader(false);
      const reliability::Seen before = reliability::read_back(*mapped, mapped->PRG());
      shorten(path(c.file), c.to);
      const int want = outcome(*plain, r.run);
      if (std::string_view(c.file).ends_with(".DAT") || r.keyed) {
        EXPECT_NE(want, 0);
      }
      EXPECT_EQ(outcome(*mapped, r.run), want);
      // Grown back to what it held: both read all of it again, the mapped one from mappings made
      // afresh.
      restore();
      for (Station* s : {mapped.get(), plain.get()}) {
        const reliability::Seen after = reliability::read_back(*s, s->PRG());
        EXPECT_EQ(after.records, before.records);
        EXPECT_EQ(after.orders, before.orders);
      }
      // And without the lock or a read call again.
      counted.reset_counts();
      mapped->GET(mapped->PRG(), kRecords - 1);
      scan(*mapped, true);
      EXPECT_EQ(counted.calls(fakes::Call::Lock) + counted.calls(fakes::Call::Read), 0);
    }
  }
}

// Shortens the data file to nothing right after a commit wrote the header: the write sequence that
// follows, stored through the writable mapping of the header page, goes into a page of zeros, and
// the store writes it with the file's write call as the station without mappings does.
struct ShortenAfterHeader : platform::FileSystemWrapper {
  using FileSystemWrapper::FileSystemWrapper;
  struct File : platform::FileWrapper {
    File(std::unique_ptr<platform::File> f, bool* armed) : FileWrapper(std::move(f)), armed(armed) {}
    bool write_at(const void* buf, std::size_t n, std::uint64_t off) override {
      const bool ok = FileWrapper::write_at(buf, n, off);
      if (*armed && off == 0 && n == data::format::kHeaderSize) *armed = false, inner_->truncate(0);
      return ok;
    }
    bool* armed;
  };
  std::unique_ptr<platform::File> open(const std::string& p, platform::OpenMode m,
                                       platform::OsError& e) override {
    auto f = target_.open(p, m, e);
    if (f && p.ends_with(".DAT")) return std::make_unique<File>(std::move(f), &armed);
    return f;
  }
  bool armed = false;
};

TEST_F(ShortenedFiles, AStoreThroughTheMappingOfAShortenedFileIsWrittenAsAReadCallStationWritesIt) {
  struct Seen {
    int add, get;
    std::vector<std::uint8_t> file;
  };
  auto run = [&](bool mapped) {
    testsupport::load_disk(temp, pristine);
    ShortenAfterHeader fs(platform::real_file_system());
    data::ThrowingHost h(fs, clock);
    data::StoreOptions o;
    o.sync = false;
    o.unlocked_reads = mapped;
    Station s(h, o, dir.string());
    s.SHARE(s.PRG());
    EXPECT_EQ(s.ERRORCODE(), 0);
    s.GET(s.PRG(), 1);
    fs.armed = true;
    set_program(s, "NEW");
    const int add = outcome(s, [](Station& s) { s.ADD(s.PRG()); });
    EXPECT_FALSE(fs.armed);
    const int get = outcome(s, [](Station& s) { s.GET(s.PRG(), 1); });
    return Seen{add, get, testsupport::slurp(path("BBSPRGMS.DAT"))};
  };
  const Seen plain = run(false), mapped = run(true);
  EXPECT_EQ(mapped.add, plain.add);
  EXPECT_EQ(mapped.get, plain.get);
  EXPECT_EQ(mapped.get, int(data::Err::InvalidDataFile));
  EXPECT_EQ(mapped.file.size(), plain.file.size());
}

// Shortens and grows back the data file and a key file, over and over, until SIGTERM.
volatile sig_atomic_t stop = 0;
int shorten_and_grow(const std::string& folder, const testsupport::DiskImage& pristine) {
  std::mt19937 rng(3);
  while (!stop) {
    const char* name = rng() % 2 ? "BBSPRGMS.DAT" : "BBSPRGMS.K01";
    const auto& bytes = pristine.at(name);
    const std::string p = folder + "/" + name;
    const std::size_t to = rng() % 8 == 0 ? 0 : rng() % (bytes.size() / kPage + 1) * kPage;
    if (::truncate(p.c_str(), off_t(to)) != 0) return 3;
    for (int i = int(rng() % 20000); i > 0; --i) std::atomic_signal_fence(std::memory_order_seq_cst);
    FILE* f = std::fopen(p.c_str(), "r+b");
    if (!f) return 4;
    std::fseek(f, long(to), SEEK_SET);
    std::fwrite(bytes.data() + to, 1, bytes.size() - to, f);
    std::fclose(f);
  }
  return 0;
}

// A process shortening the files while another reads them in every way: the reader meets the
// damage (36, 38) and never dies of it; once the files stand whole again, it reads all of them as a
// station with read calls does.
TEST_F(ShortenedFiles, AReaderSurvivesAnotherProcessShorteningItsFiles) {
  // The reader has its files open and mapped; its loop is over; the files stand whole again.
  int ready[2], done[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t reader_pid = fork();
  if (reader_pid == 0) {
    int code = 0;
    try {
      auto s = reader(true);
      if (s->ERRORCODE() != 0 || reliability::read_back(*s, s->PRG()).records.size() != std::size_t(kRecords))
        _exit(5);
      char b = 0;
      if (write(ready[1], &b, 1) != 1) _exit(3);
      std::mt19937 rng(9);
      for (int step = 0; step < 20000 && code == 0; ++step) {
        const int c = outcome(*s, [&](Station& s) {
          auto& f = s.PRG();
          switch (rng() % 5) {
            case 0:
              s.GET(f, 1 + std::int64_t(rng() % kRecords));
              break;
            case 1:
              s.HOLD(f);
              s.GET(f, 1 + std::int64_t(rng() % kRecords));
              s.RELEASE(f);
              break;
            case 2:
              s.SET(s.key(f, prg::PROG_KEY));
              for (int i = 0; i < 40 && s.ERRORCODE() == 0; ++i) s.NEXT(f);
              break;
            case 3:
              s.SET(f);
              for (int i = 0; i < 40 && s.ERRORCODE() == 0; ++i) s.NEXT(f);
              break;
            default:
              s.PREVIOUS(f);
          }
        });
        if (c != 0 && c != int(data::Err::RecordNotAvailable) && c != int(data::Err::RecordNotFound) &&
            c != int(data::Err::InvalidDataFile) && c != int(data::Err::InvalidKeyFile))
          code = 100 + c;
      }
      if (write(done[1], &b, 1) != 1 || read(go[0], &b, 1) != 1) _exit(3);
      auto t = reader(false);
      const reliability::Seen mapped = reliability::read_back(*s, s->PRG()),
                              plain = reliability::read_back(*t, t->PRG());
      if (code == 0 && (mapped.records.size() != std::size_t(kRecords) || mapped.records != plain.records ||
                        mapped.orders != plain.orders))
        code = 4;
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  char b = 0;
  const bool opened = read(ready[0], &b, 1) == 1;
  const auto was_handler = signal(SIGTERM, [](int) { stop = 1; });
  const pid_t vandal = fork();
  if (vandal != 0) signal(SIGTERM, was_handler);
  if (vandal == 0) _exit(shorten_and_grow(dir.string(), pristine));
  const bool looped = opened && read(done[0], &b, 1) == 1;
  kill(vandal, SIGTERM);
  int status = 0;
  waitpid(vandal, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  restore();
  EXPECT_EQ(write(go[1], &b, 1), 1);
  waitpid(reader_pid, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1], go[0], go[1]}) close(fd);
  EXPECT_TRUE(looped);
  ASSERT_FALSE(WIFSIGNALED(status)) << "the reader died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "100 + an unexpected code, 4 the files read back differ, 5 the files not open, 2 an exception";
}

}  // namespace
