// A power loss at any write: of the writes not yet synced, any subset reaches the disk, each one
// perhaps only in part. The next opener finds sound files holding every operation that succeeded.
#include <functional>
#include <map>
#include <random>

#include "data/verify.h"
#include "tests/data/store_fixture.h"
#include "tests/fakes/typed_fs.h"

namespace {

using namespace storetest;
using data::Station;

struct PowerCut {};

// Keeps, per file, its content as of the last sync and the writes since; cut() throws PowerCut
// at the n-th write or sync from now.
class PowerFiles : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  struct Pending {
    bool truncate;
    std::uint64_t off;
    data::Bytes bytes;
  };
  struct State {
    data::Bytes durable;
    std::vector<Pending> pending;
  };
  std::map<std::string, State> files;
  long countdown = -1;
  long flush_countdown = -1;  // the same for flushes of the whole file system only

  void tick() {
    if (countdown > 0 && --countdown == 0) throw PowerCut{};
  }
  void tick_flush() {
    if (flush_countdown > 0 && --flush_countdown == 0) throw PowerCut{};
  }

  // What a power loss keeps of the writes not yet synced: of each, all, nothing or a part (Any);
  // the same, with every header image of a data file that is kept torn inside its sector
  // (TornHeader); or the log's writes whole and none of the other files' (LogOnly).
  enum class Loss { Any, TornHeader, LogOnly };

  std::unique_ptr<platform::File> open(const std::string& p, platform::OpenMode m,
                                       platform::OsError& e) override {
    auto f = target_.open(p, m, e);
    if (!f) return f;
    if (!files.count(p)) files[p].durable = content(*f);
    return std::make_unique<Tracked>(*this, p, std::move(f));
  }
  std::unique_ptr<platform::File> create(const std::string& p, platform::OsError& e) override {
    auto f = target_.create(p, e);
    if (!f) return f;
    files[p] = {};
    return std::make_unique<Tracked>(*this, p, std::move(f));
  }

  // What the disk holds after the power comes back: the synced content and a random part of the
  // rest, written back to the real files.
  void lose_power(std::mt19937& rng, Loss loss = Loss::Any) {
    for (auto& [path, st] : files) {
      data::Bytes img = st.durable;
      const bool log = path.ends_with(".WAL");
      for (const Pending& w : st.pending) {
        if (loss == Loss::LogOnly) {
          if (!log) continue;
        } else if (rng() % 2) {
          continue;
        }
        if (w.truncate) {
          img.resize(w.off);
          continue;
        }
        std::size_t n = w.bytes.size();
        if (loss == Loss::TornHeader && path.ends_with(".DAT") && w.off == 0 &&
            n == data::format::kHeaderSize)
          n = 8 + rng() % (n - 16);  // torn inside the sector
        else if (loss != Loss::LogOnly && rng() % 4 == 0)
          n = std::min<std::size_t>(n, 512 * (rng() % (n / 512 + 1)));  // torn at a sector
        if (img.size() < w.off + n) img.resize(w.off + n);
        std::copy(w.bytes.begin(), w.bytes.begin() + long(n), img.begin() + long(w.off));
      }
      platform::OsError e;
      auto f = target_.create(path, e);
      f->write_at(img.data(), img.size(), 0);
      st = {img, {}};
    }
  }

 private:
  static data::Bytes content(platform::File& f) {
    data::Bytes b(std::size_t(std::max<std::int64_t>(0, f.size())));
    f.read_at(b.data(), b.size(), 0);
    return b;
  }

  struct Tracked : platform::FileWrapper {
    PowerFiles& fs;
    std::string path;
    Tracked(PowerFiles& o, std::string p, std::unique_ptr<platform::File> inner)
        : FileWrapper(std::move(inner)), fs(o), path(std::move(p)) {}
    bool write_at(const void* b, std::size_t n, std::uint64_t off) override {
      fs.tick();
      const auto* p = static_cast<const std::uint8_t*>(b);
      fs.files[path].pending.push_back({false, off, data::Bytes(p, p + n)});
      return FileWrapper::write_at(b, n, off);
    }
    bool truncate(std::uint64_t n) override {
      fs.tick();
      fs.files[path].pending.push_back({true, n, {}});
      return FileWrapper::truncate(n);
    }
    bool sync() override {
      fs.tick();
      if (!FileWrapper::sync()) return false;
      fs.files[path] = {content(*inner_), {}};
      return true;
    }
    // The whole file system: every file's writes are on the disk.
    bool sync_fs() override {
      fs.tick();
      fs.tick_flush();
      if (!FileWrapper::sync_fs()) return false;
      for (auto& [p, st] : fs.files) {
        platform::OsError e;
        if (auto f = fs.target_.open(p, platform::OpenMode::ReadOnly, e)) st = {content(*f), {}};
      }
      return true;
    }
  };
};

using Records = std::map<std::int64_t, std::int64_t>;  // record number -> file size field

Records read_all(Station& s) {
  Records r;
  s.SET(s.PRG());
  for (s.NEXT(s.PRG()); s.ERRORCODE() == 0; s.NEXT(s.PRG()))
    r[s.POINTER(s.PRG())] = data::prg::FILESIZE.number(s.PRG().data());
  return r;
}

// Rounds of ADD and DELETE on the programs file, each cut by a power loss that `arm` sets up
// (options and countdowns) and `lose` carries out. After each, a station opens the disk as the power
// loss left it: the file is sound and holds every operation that succeeded, the one cut short
// there or not.
class PowerRounds : public StoreTest {
 protected:
  PowerFiles power{platform::real_file_system()};
  std::mt19937 rng{2024};

  void SetUp() override {
    StoreTest::SetUp();
    auto s = station();
    s->CREATE(s->PRG());
  }

  // The file system the stations see (the power-tracked one, perhaps wrapped).
  platform::FileSystem* stations_fs = &power;

  void run(int rounds, const std::function<void(int, data::StoreOptions&)>& arm,
           const std::function<void(int)>& lose) {
    data::ThrowingHost power_host(*stations_fs, clock);
    Records model;
    int name = 0;
    for (int round = 0; round < rounds; ++round) {
      data::StoreOptions durable;
      arm(round, durable);
      std::int64_t in_flight = 0;
      try {
        Station s(power_host, durable, dir.string());
        s.SHARE(s.PRG());
        ASSERT_EQ(s.ERRORCODE(), 0);
        for (;;) {
          auto& f = s.PRG();
          if (model.size() < 30 || rng() % 3) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "N%d", name++);
            set_program(s, buf, std::int64_t(rng() % 1000));
            in_flight = -1;
            s.ADD(f);
            ASSERT_EQ(s.ERRORCODE(), 0);
            model[s.POINTER(f)] = data::prg::FILESIZE.number(f.data());
          } else {
            auto it = model.begin();
            std::advance(it, long(rng() % model.size()));
            s.GET(f, it->first);
            in_flight = it->first;
            s.DELETE(f);
            ASSERT_EQ(s.ERRORCODE(), 0);
            model.erase(in_flight);
          }
          in_flight = 0;
        }
      } catch (const PowerCut&) {
      }
      power.countdown = power.flush_countdown = -1;
      lose(round);
      // Recovery runs on the same disk: what it syncs is durable for the next round.
      Station r(power_host, {}, dir.string());
      r.SHARE(r.PRG());
      ASSERT_EQ(r.ERRORCODE(), 0) << "round " << round;
      const Records actual = read_all(r);
      r.CLOSE(r.PRG());
      data::VerifyReport v;
      data::verify_file(platform::real_file_system(), dir.string(), data::kProgramsFile, v);
      ASSERT_EQ(v.status, data::VerifyReport::Sound) << "round " << round << testing::PrintToString(v.lines);
      // Every operation that returned is there; the one cut short is there or not.
      Records expected = actual;
      if (in_flight > 0) expected.erase(in_flight);
      if (in_flight < 0 && actual.size() == model.size() + 1) {
        for (auto& [rec, size] : actual)
          if (!model.count(rec)) expected.erase(rec);
      }
      Records want = model;
      if (in_flight > 0) want.erase(in_flight);
      ASSERT_EQ(expected, want) << "round " << round;
      model = actual;
    }
  }
};

TEST_F(PowerRounds, PowerLossAtAnyWriteKeepsEverySucceededOperation) {
  // Checkpoints among the cuts: now and then, then in nearly every commit (the log started afresh
  // by the commit itself, its write cut or half kept).
  run(
      120,
      [&](int round, data::StoreOptions& durable) {
        durable.checkpoint_bytes = round < 60 ? 16 * 1024 : 1;
        power.countdown = long(1 + rng() % 60);
      },
      [&](int) { power.lose_power(rng); });
}

// With the log on a device of its own no flush reaches every file: a full log is checkpointed
// (its header record committed, every file synced in place, the header given a new salt and
// synced), and the power may fail at any write or sync of it.
TEST_F(PowerRounds, PowerLossAtAnyWriteOfACheckpoint) {
  fakes::TypedFiles two_devices(power, 0xEF53, 12345);
  stations_fs = &two_devices;
  run(
      120,
      [&](int, data::StoreOptions& durable) {
        durable.checkpoint_bytes = 3 * 1024;  // a checkpoint every few operations
        power.countdown = long(1 + rng() % 60);
      },
      [&](int) { power.lose_power(rng); });
}

// The power fails while a commit that starts the log afresh flushes the file system, into one
// region and then back into the other: the writes in place since the last flush (headers among
// them) are lost, kept or torn, and so is the new region's head and record. With the header torn
// the first opener rebuilds it from the older region and the newer one that continues it; with the
// header from before the previous start afresh (the writes in place all lost, the log's kept), the
// region that header named holds the newer records now, and the other region continues the header.
TEST_F(PowerRounds, PowerLossWhileTheLogStartsAfreshInEitherRegion) {
  namespace fmt = data::format;
  const std::string dat = path(std::string(data::kProgramsFile.file_name)),
                    log = path(data::log_file_name(data::kProgramsFile.file_name));
  int torn = 0, older = 0, region1 = 0, region0 = 0;
  run(
      96,
      [&](int round, data::StoreOptions& durable) {
        durable.checkpoint_bytes = 6 * 1024;  // a start afresh every few operations
        power.flush_countdown = 1 + round % 3;
        power.countdown = 4000;  // where nothing flushes the file system (not one local disk)
      },
      [&](int round) {
        // Into which region the start afresh that was cut went (its write of the head at the start).
        for (const auto& [p, st] : power.files)
          if (p.ends_with(".WAL") && !st.pending.empty()) {
            region1 += st.pending.back().off == fmt::kLogRegion;
            region0 += st.pending.back().off == 0;
          }
        power.lose_power(rng, round % 2 ? PowerFiles::Loss::LogOnly : PowerFiles::Loss::TornHeader);
        // Which of the two the disk shows.
        const data::Bytes d = testsupport::slurp(dat), l = testsupport::slurp(log);
        fmt::DataHeader h;
        if (!h.read(d.data())) {
          ++torn;
        } else {
          auto head_salt = [&](std::uint64_t at) {
            return l.size() >= at + 12 ? fmt::get32(&l[at + 8]) : 0u;
          };
          if (head_salt(0) != h.salt && head_salt(fmt::kLogRegion) != h.salt) ++older;
        }
      });
  EXPECT_GT(torn, 10);
  EXPECT_GT(older, 10);
  EXPECT_GT(region1, 10);
  EXPECT_GT(region0, 10);
}
// A commit that starts the log afresh writes the head of the log's other region and its record in
// one write. Should the disk keep the later sectors of that write and not the first, the region's
// head is not the new one while the record at its start is not whole. The first opener finds the records from
// the durable point cut short and starts a log of its own: a later record that followed the gap would be lost
// by the next power loss.
TEST_F(StoreTest, ALogStartHalfWrittenIsNotFollowedByAGap) {
  using testsupport::DiskImage;
  const std::string log = data::log_file_name(data::kProgramsFile.file_name);
  data::StoreOptions durable, every;
  every.checkpoint_bytes = 1;
  auto add = [&](Station& s, const std::string& name) {
    set_program(s, name, 7);
    s.ADD(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
  };
  DiskImage before;  // three records in place and in the log, none of them durable there
  {
    Station s(host, durable, dir.string());
    create_and_share(s, s.PRG());
    for (const char* n : {"ONE", "TWO", "THREE"}) add(s, n);
    before = testsupport::save_disk(temp);
  }
  {
    Station s(host, every, dir.string());  // this ADD starts the log afresh
    s.SHARE(s.PRG());
    add(s, "FOUR");
  }
  DiskImage cut = before;
  const data::Bytes fresh = testsupport::slurp(path(log));
  const std::size_t region = std::size_t(data::format::kLogRegion);
  ASSERT_GT(fresh.size(), region + 512);
  cut[log].resize(std::max(cut[log].size(), fresh.size()));
  std::copy(fresh.begin() + long(region) + 512, fresh.end(),
            cut[log].begin() + long(region) + 512);  // its end only
  testsupport::load_disk(temp, cut);

  DiskImage opened;
  {
    Station s(host, durable, dir.string());
    s.SHARE(s.PRG());
    ASSERT_EQ(s.ERRORCODE(), 0);
    opened = testsupport::save_disk(temp);
    add(s, "FIVE");
  }
  // A power loss takes the ADD's writes in place; its log record was synced.
  DiskImage lost = opened;
  lost[log] = testsupport::slurp(path(log));
  testsupport::load_disk(temp, lost);
  Station s(host, durable, dir.string());
  s.SHARE(s.PRG());
  ASSERT_EQ(s.ERRORCODE(), 0);
  std::vector<std::string> names;
  s.SET(s.PRG());
  for (s.NEXT(s.PRG()); s.ERRORCODE() == 0; s.NEXT(s.PRG())) {
    std::string n = data::prg::PROGNAME.text(s.PRG().data());
    names.push_back(n.substr(0, n.find(' ')));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ONE", "TWO", "THREE", "FIVE"}));
  s.CLOSE(s.PRG());
  data::VerifyReport v;
  data::verify_file(platform::real_file_system(), dir.string(), data::kProgramsFile, v);
  EXPECT_EQ(v.status, data::VerifyReport::Sound) << testing::PrintToString(v.lines);
}

}  // namespace
