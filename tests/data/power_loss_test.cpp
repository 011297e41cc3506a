// A power loss at any write: of the writes not yet synced, any subset reaches the disk, each one
// perhaps only in part. The next opener finds sound files holding every operation that succeeded.
#include <map>
#include <random>

#include "data/verify.h"
#include "tests/data/store_fixture.h"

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

  void tick() {
    if (countdown > 0 && --countdown == 0) throw PowerCut{};
  }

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
  void lose_power(std::mt19937& rng) {
    for (auto& [path, st] : files) {
      data::Bytes img = st.durable;
      for (const Pending& w : st.pending) {
        if (rng() % 2) continue;
        if (w.truncate) {
          img.resize(w.off);
          continue;
        }
        std::size_t n = w.bytes.size();
        if (rng() % 4 == 0) n = std::min<std::size_t>(n, 512 * (rng() % (n / 512 + 1)));  // torn at a sector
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

TEST_F(StoreTest, PowerLossAtAnyWriteKeepsEverySucceededOperation) {
  {
    auto s = station();
    s->CREATE(s->PRG());
  }
  PowerFiles power(platform::real_file_system());
  data::ThrowingHost power_host(power, clock);
  data::StoreOptions durable;
  std::mt19937 rng(2024);
  Records model;
  int name = 0;
  // Checkpoints among the cuts: now and then, then in nearly every commit (the log started afresh
  // by the commit itself, its write cut or half kept).
  for (int round = 0; round < 120; ++round) {
    durable.checkpoint_bytes = round < 60 ? 16 * 1024 : 1;
    power.countdown = long(1 + rng() % 60);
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
    power.countdown = -1;
    power.lose_power(rng);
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
