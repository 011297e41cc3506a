// Damaged files as a table of cases: bytes of the headers and first pages flipped, files cut at
// every header offset and around every page and slot boundary, key files swapped between data
// files, a torn or corrupted log tail, seeded random mutations. Each case must give an error code
// at open (27, 36, 38, 46), the halt during an operation, or a sound result; never a crash,
// undefined behaviour, a leak or a hang (each case runs under an alarm); and files the check finds
// sound must still be sound after a script of operations on them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>

#include "tests/data/damage.h"
#include "tests/data/store_env.h"
#include "tests/data/verify.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reliability;
using namespace testsupport;
using data::Station;
namespace fmt = data::format;

struct Case {
  std::string name;
  std::function<void(DiskImage&)> damage;
  std::set<int> codes;  // what SHARE may give besides 0
  bool script = true;   // run the script of operations after SHARE
};

struct Result {
  int open = 0;
  bool halted = false;
};

class DamagedFiles : public testing::Test {
 protected:
  static DiskImage* base;     // the program file, its last operation in the log
  static Model* before_last;  // the model before and after that last operation
  static Model* after_last;
  static DiskImage* before_image;  // the disk before that last operation

  static void SetUpTestSuite() {
    before_last = new Model(data::kProgramsFile);
    after_last = new Model(data::kProgramsFile);
    before_image = new DiskImage;
    base = new DiskImage(damage_base(before_last, after_last, before_image));
  }

  TempDir dir;
  fakes::FakeClock clock;

  // Runs one case under an alarm: damage, the check, SHARE, a script of operations, the check.
  Result run(const Case& c) {
    DiskImage d = *base;
    c.damage(d);
    load_disk(dir, d);
    const bool sound_before = verify_files(dir.path(), data::kProgramsFile).empty();
    Result r;
    ::alarm(10);  // a hang ends the test binary
    data::ThrowingHost host(platform::real_file_system(), clock);
    try {
      Station s(host, {}, dir.path());
      data::RecordFile& f = s.PRG();
      s.HOLDBREAK(120);
      s.SHARE(f);
      r.open = s.ERRORCODE();
      if (r.open == 0 && c.script) script(s);
    } catch (const data::StoreHalted&) {
      r.halted = true;
    }
    ::alarm(0);
    EXPECT_TRUE(r.open == 0 || c.codes.count(r.open)) << c.name << ": SHARE gave " << r.open;
    if (sound_before) {
      EXPECT_EQ(verify_files(dir.path(), data::kProgramsFile), "") << c.name << ": the damage grew";
    }
    return r;
  }

  // Reads everything every way, then changes a few records.
  static void script(Station& s) {
    data::RecordFile& f = s.PRG();
    for (int k : {0, 1}) {
      s.SET(s.key(f, k));
      for (int i = 0; i < 30 && (s.NEXT(f), s.ERRORCODE() == 0); ++i) {
      }
      s.SET(s.key(f, k));
      for (int i = 0; i < 30 && (s.PREVIOUS(f), s.ERRORCODE() == 0); ++i) {
      }
    }
    for (int n = 0; n <= 170; n += 11) s.GET(f, n);
    f.buffer = program("ZNEW", 3);
    s.ADD(f);
    for (int n : {12, 13, 14}) {
      s.GET(f, n);
      if (s.ERRORCODE() != 0) continue;
      if (n == 12) data::prg::FILESIZE.set_number(f.data(), 99), s.PUT(f);
      if (n == 13) s.DELETE(f);
      if (n == 14) data::prg::PROGNAME.set_text(f.data(), "B14"), s.PUT(f);
    }
  }

  std::uint32_t slot_size() const { return fmt::get32(&(*base).at(kDat)[fmt::off::slot_size]); }
  std::uint32_t pages(const std::string& key) const {
    return std::uint32_t((*base).at(key).size() / fmt::kPageSize);
  }
};

DiskImage* DamagedFiles::base;
Model* DamagedFiles::before_last;
Model* DamagedFiles::after_last;
DiskImage* DamagedFiles::before_image;

TEST_F(DamagedFiles, FlippedHeaderAndFirstPageBytes) {
  std::vector<Case> cases;
  for (std::size_t off = 0; off < fmt::kHeaderSize; ++off)
    cases.push_back({"data header byte " + std::to_string(off), flip(kDat, off), {36, 27}});
  for (const std::string& key : {kK01, kK02}) {
    for (std::size_t off = 0; off < 96; ++off)
      cases.push_back({key + " header byte " + std::to_string(off), flip(key, off), {38, 46}});
    for (std::size_t off = fmt::kPageSize; off < fmt::kPageSize + 48; ++off)
      cases.push_back({key + " page 1 byte " + std::to_string(off), flip(key, off), {38}});
  }
  for (std::uint32_t slot = 1; slot <= 3; ++slot)
    for (std::size_t b = 0; b < std::size_t(fmt::kSlotPrefix) + 16; ++b) {
      const std::size_t off = fmt::kHeaderSize + (slot - 1) * slot_size() + b;
      cases.push_back(
          {"slot " + std::to_string(slot) + " byte " + std::to_string(b), flip(kDat, off, 0x03), {}});
    }
  int opened = 0;
  for (const Case& c : cases) opened += run(c).open == 0;
  std::printf("%zu flip cases, %d opened\n", cases.size(), opened);
}

TEST_F(DamagedFiles, FilesCutShort) {
  std::vector<Case> cases;
  for (std::size_t n = 0; n <= std::size_t(fmt::kHeaderSize); ++n)
    cases.push_back({"data file cut at " + std::to_string(n), cut(kDat, n), {36}});
  const std::size_t slots = ((*base).at(kDat).size() - fmt::kHeaderSize) / slot_size();
  for (std::size_t s = 1; s <= slots; s += 17)
    for (int d : {-1, 0, 1})
      cases.push_back({"data file cut around slot " + std::to_string(s),
                       cut(kDat, fmt::kHeaderSize + s * slot_size() + std::size_t(d)),
                       {36}});
  for (const std::string& key : {kK01, kK02})
    for (std::uint32_t p = 0; p <= pages(key); ++p)
      for (int d : {-1, 0, 1})
        if (p > 0 || d >= 0)
          cases.push_back({key + " cut around page " + std::to_string(p),
                           cut(key, p * fmt::kPageSize + std::size_t(d)),
                           {38}});
  for (const Case& c : cases) run(c);
}

TEST_F(DamagedFiles, KeyFilesSwapped) {
  auto swap = [](const std::string& a, const std::string& b) {
    return [=](DiskImage& d) { std::swap(d[a], d[b]); };
  };
  auto take = [](const std::string& from, const std::string& to) {
    return [=](DiskImage& d) { d[to] = d[from]; };
  };
  const std::vector<Case> cases = {
      {"program keys swapped", swap(kK01, kK02), {38}},
      {"users key as program key 1", take("BBSUSERS.K01", kK01), {38, 46}},
      {"phone key 1 as program key 1", take("BBSPHONE.K01", kK01), {38, 46}},
      {"phone key 2 as program key 2", take("BBSPHONE.K02", kK02), {38, 46}},
      {"phone data file as the program data file", take("BBSPHONE.DAT", kDat), {27, 36}},
  };
  for (const Case& c : cases) EXPECT_NE(run(c).open, 0) << c.name;
}

// The last operation's log record torn or damaged anywhere, with that operation's writes in place
// (a crash after them) or not (a power loss that dropped them): the file opens sound and holds the
// state after the operation in the first case, before it in the second unless the record is whole.
TEST_F(DamagedFiles, TornOrCorruptLogTail) {
  const auto [from, size] = log_tail(*base);
  std::vector<Case> cases;
  for (std::size_t n = from; n < size; n += n + 24 < size ? 61 : 1)
    cases.push_back({"log cut at " + std::to_string(n), cut(kLog, n), {}, false});
  for (std::size_t off = from; off < size; off += 97)
    cases.push_back({"log byte " + std::to_string(off), flip(kLog, off, 0x10), {}, false});
  for (bool in_place : {true, false}) {
    for (Case c : cases) {
      if (!in_place) {
        auto damage = c.damage;
        c.damage = [damage](DiskImage& d) {
          Bytes log = d[kLog];
          d = *before_image;
          d[kLog] = log;
          damage(d);
        };
        c.name += " (in-place writes lost)";
      }
      ASSERT_EQ(run(c).open, 0) << c.name;
      data::ThrowingHost host(platform::real_file_system(), clock);
      Station s(host, {}, dir.path());
      ASSERT_EQ(start_up(s, s.PRG()), 0) << c.name;
      const Seen seen = read_back(s, s.PRG());
      const std::string after = differences(seen, *after_last), before = differences(seen, *before_last);
      if (in_place) {
        EXPECT_EQ(after, "") << c.name;
      } else {
        EXPECT_TRUE(after.empty() || before.empty()) << c.name << ": " << before;
      }
    }
  }
}

TEST_F(DamagedFiles, SeededRandomMutations) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const std::string files[] = {kDat, kK01, kK02, kLog};
    const int n = 1 + int(rng() % 8);
    Case c{"seed " + std::to_string(seed),
           [&rng, &files, n](DiskImage& d) {
             for (int i = 0; i < n; ++i) {
               auto& b = d[files[rng() % 4]];
               if (!b.empty()) b[rng() % b.size()] ^= std::uint8_t(1 + rng() % 255);
             }
           },
           {27, 36, 38, 46}};
    run(c);
  }
}

}  // namespace
