// The offline repair over a table of damaged folders (bytes of headers, slots and key pages
// flipped, files cut short around every header and slot boundary, garbage and swapped key files,
// a torn or corrupted log tail, seeded random mutations): it never crashes or hangs, the folder
// checks sound afterwards and shares as at start-up, and every record the damage did not touch
// is still there under its number with its exact bytes.
#include "data/repair.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "data/format.h"
#include "data/verify.h"
#include "tests/data/damage.h"
#include "tests/data/store_env.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reliability;
using namespace testsupport;
using data::Station;
namespace fmt = data::format;

// One case of a table: apply edits an in-memory image, before anything reaches the disk, and name
// leads the case's failure messages, so that a failure in a long loop can be traced to its case.
struct Damage {
  std::string name;
  std::function<void(DiskImage&)> apply;
};

// Each test gets a new fixture object, but a table test puts all its cases through run() in the
// same dir, so every case starts by loading its full image there again.
class Repair : public testing::Test {
 protected:
  // The folder of damage_base().
  static void SetUpTestSuite() { base = new DiskImage(damage_base()); }
  // Built once for the suite and shared by its tests, so a test copies it and damages the copy; an
  // edit in place would leak into later tests and into what untouched() compares against.
  static DiskImage* base;

  TempDir dir;
  fakes::FakeClock clock;

  static std::size_t slot_size() { return std::size_t(data::prg::kRecordLength + fmt::kSlotPrefix); }
  // Slots count from 1, and slot 1 starts right behind the header. slot_offset(n + 1) is therefore
  // also the end of slot n, which the loops below use as a bound. 0 is no valid argument, as n - 1
  // would wrap.
  static std::size_t slot_offset(std::uint32_t n) { return fmt::kHeaderSize + (n - 1) * slot_size(); }

  // The live records of the base whose slots the damage left as they were.
  static std::map<std::uint32_t, Bytes> untouched(const DiskImage& d) {
    std::map<std::uint32_t, Bytes> out;
    // A removed data file counts as empty, so no record is expected back. The conditional yields a
    // temporary, which the reference keeps alive to the end of the function.
    const Bytes &was = base->at(kDat), &now = d.count(kDat) ? d.at(kDat) : Bytes();
    for (std::uint32_t n = 1; slot_offset(n + 1) <= was.size(); ++n) {
      const std::size_t off = slot_offset(n);
      // A slot deleted in the base holds no record that the repair could owe us.
      if (was[off] & fmt::kDeleted) continue;
      // The size test has to come first, or the comparison would read past the end of a shortened
      // file. The prefix is compared too, so one changed prefix byte takes the record off the
      // list.
      if (off + slot_size() > now.size() ||
          !std::equal(was.begin() + long(off), was.begin() + long(off + slot_size()),
                      now.begin() + long(off)))
        continue;
      // Stored without the slot prefix, because run() compares it with the station's record
      // buffer.
      out[n] = Bytes(was.begin() + long(off + fmt::kSlotPrefix), was.begin() + long(off + slot_size()));
    }
    return out;
  }

  // Takes one case through the whole cycle: damage a copy, load it, repair, verify, open the files
  // as a station does, then read back each record that must have survived.
  void run(const Damage& c) {
    DiskImage d = *base;
    c.apply(d);
    load_disk(dir, d);
    // Worked out from the damaged image and not from the folder, so nothing the repair does can
    // shorten the list. Only the program data file counts here: with damage to key files alone,
    // every live record is still expected.
    const auto expected = untouched(d);
    data::ThrowingHost host(platform::real_file_system(), clock);
    ::alarm(20);  // a hang ends the test binary
    data::RepairReport r;
    try {
      r = data::repair_folder(host, dir.path());
    } catch (const data::StoreHalted& h) {
      // A halt fails this case only; the return lets the remaining cases of the table run. The
      // alarm has to be cancelled on this path as well, or it would go off during a later case.
      ADD_FAILURE() << c.name << ": the repair halted: " << h.what();
      ::alarm(0);
      return;
    }
    ::alarm(0);
    std::string said;
    for (const std::string& l : r.lines) said += "\n  " + l;
    // Sound and Lost both pass at this point; whether a loss was justified is decided by the
    // record loop below.
    EXPECT_NE(r.status, data::RepairReport::NotRun) << c.name << said;
    const data::VerifyReport v = data::verify_folder(platform::real_file_system(), dir.path());
    EXPECT_EQ(v.status, data::VerifyReport::Sound) << c.name << said;
    Station s(host, {}, dir.path());
    for (data::RecordFile* f : {&s.PHN(), &s.BBS(), &s.PRG()}) {
      s.SHARE(*f);
      // A failed ASSERT leaves run() but not the calling test, so the next case still runs.
      ASSERT_EQ(s.ERRORCODE(), 0) << c.name << ": " << f->def.file_name << said;
    }
    for (const auto& [n, rec] : expected) {
      s.GET(s.PRG(), n);
      ASSERT_EQ(s.ERRORCODE(), 0) << c.name << ": record " << n << " lost" << said;
      ASSERT_EQ(s.PRG().buffer, rec) << c.name << ": record " << n << " changed" << said;
    }
    // Nothing lost means nothing is missing.
    if (r.status == data::RepairReport::Sound) {
      s.SET(s.PRG());
      std::size_t live = 0;
      for (s.NEXT(s.PRG()); s.ERRORCODE() == 0; s.NEXT(s.PRG())) ++live;
      // More than expected is fine: a damaged slot is not in the list, yet the log may have
      // restored its record.
      EXPECT_GE(live, expected.size()) << c.name;
    }
  }
};

DiskImage* Repair::base;

TEST_F(Repair, FlippedHeaderSlotAndKeyPageBytes) {
  std::vector<Damage> cases;
  for (std::size_t off = 0; off < fmt::kHeaderSize; off += 5)
    cases.push_back({"data header byte " + std::to_string(off), flip(kDat, off)});
  for (const std::string& key : {kK01, kK02}) {
    for (std::size_t off = 0; off < 96; off += 3)
      cases.push_back({key + " header byte " + std::to_string(off), flip(key, off)});
    for (std::size_t off = fmt::kPageSize; off < fmt::kPageSize + 48; off += 2)
      cases.push_back({key + " page 1 byte " + std::to_string(off), flip(key, off)});
  }
  // Covers the whole slot prefix and the first 16 bytes of the record behind it; 160 is the last
  // slot of the base.
  for (std::uint32_t slot : {1u, 2u, 5u, 160u})
    for (std::size_t b = 0; b < std::size_t(fmt::kSlotPrefix) + 16; ++b)
      cases.push_back({"slot " + std::to_string(slot) + " byte " + std::to_string(b),
                       flip(kDat, slot_offset(slot) + b, 0x03)});
  for (const Damage& c : cases) run(c);
}

TEST_F(Repair, FilesCutShort) {
  std::vector<Damage> cases;
  for (std::size_t n = 0; n <= std::size_t(fmt::kHeaderSize); n += 31)
    cases.push_back({"data file cut at " + std::to_string(n), cut(kDat, n)});
  // Takes slots 1, 24, 47 and so on up to 139. The cut falls one byte before the end of the slot,
  // exactly on it, or one byte into the next slot. For -1 the cast wraps, and the unsigned sum
  // still comes out one lower.
  for (std::uint32_t s = 1; s <= 160; s += 23)
    for (int d : {-1, 0, 1})
      cases.push_back(
          {"data file cut around slot " + std::to_string(s), cut(kDat, slot_offset(s + 1) + std::size_t(d))});
  // One byte past a page boundary leaves a torn last page; for page 0 that is a file of a single
  // byte.
  for (const std::string& key : {kK01, kK02})
    for (std::size_t p : {0, 1, 2, 5})
      cases.push_back({key + " cut around page " + std::to_string(p), cut(key, p * fmt::kPageSize + 1)});
  // The data file is whole here, so run() demands every live record back without any key file to
  // help.
  cases.push_back({"key files removed", [](DiskImage& d) { d.erase(kK01), d.erase(kK02); }});
  cases.push_back({"data file removed", [](DiskImage& d) { d.erase(kDat); }});
  for (const Damage& c : cases) run(c);
}

TEST_F(Repair, GarbageAndSwappedKeyFiles) {
  // The inner lambda captures by copy because it outlives this call and its reference parameter.
  // The file keeps its length, and the fixed seed gives the same bytes on every run.
  auto garbage = [](const std::string& file) {
    return [=](DiskImage& d) {
      std::mt19937 rng(3);
      for (auto& b : d[file]) b = std::uint8_t(rng());
    };
  };
  const std::vector<Damage> cases = {
      {"garbage key 1", garbage(kK01)},
      {"garbage key 2", garbage(kK02)},
      {"garbage data file", garbage(kDat)},
      {"program keys swapped", [](DiskImage& d) { std::swap(d[kK01], d[kK02]); }},
      {"users key as program key 1", [](DiskImage& d) { d[kK01] = d["BBSUSERS.K01"]; }},
      {"phone data file as the program data file", [](DiskImage& d) { d[kDat] = d["BBSPHONE.DAT"]; }},
  };
  for (const Damage& c : cases) run(c);
}

TEST_F(Repair, TornOrCorruptLogTail) {
  const auto [from, size] = log_tail(*base);
  std::vector<Damage> cases;
  for (std::size_t n = from; n < size; n += 97)
    cases.push_back({"log cut at " + std::to_string(n), cut(kLog, n)});
  for (std::size_t off = from; off < size; off += 131)
    cases.push_back({"log byte " + std::to_string(off), flip(kLog, off, 0x10)});
  for (const Damage& c : cases) run(c);
}

TEST_F(Repair, SeededRandomMutations) {
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    const std::string files[] = {kDat, kK01, kK02, kLog};
    // Capturing files by reference works because run() applies the damage before it returns. The
    // seed in the name is enough to reproduce a failing case.
    run({"seed " + std::to_string(seed), [seed, &files](DiskImage& d) {
           std::mt19937 rng(seed);
           for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i) {
             auto& b = d[files[rng() % 4]];
             // The mask is 1 to 255, never 0, so each step really changes its byte. The empty
             // check prevents a modulo by zero.
             if (!b.empty()) b[rng() % b.size()] ^= std::uint8_t(1 + rng() % 255);
           }
         }});
  }
}

// What the repair says it did and lost, and its exit status.
TEST_F(Repair, NamesWhatWasLost) {
  auto said = [](const data::RepairReport& r) {
    std::string s;
    for (const std::string& l : r.lines) s += l + "\n";
    return s;
  };
  data::ThrowingHost host(platform::real_file_system(), clock);
  load_disk(dir, *base);
  data::RepairReport r = data::repair_folder(host, dir.path());
  EXPECT_EQ(r.status, data::RepairReport::Sound) << said(r);
  // The rename of record 9 is still only in the log.
  EXPECT_EQ(said(r),
            "BBSPHONE.DAT: sound\nBBSUSERS.DAT: sound\nBBSPRGMS.DAT: completed from its log: 1 log record "
            "replayed\nBBSPRGMS.DAT: sound\nsound; nothing lost\n");

  DiskImage d = *base;
  // Losing a key file is not losing records, hence the status Sound below.
  d.erase(kK02);
  load_disk(dir, d);
  r = data::repair_folder(host, dir.path());
  EXPECT_EQ(r.status, data::RepairReport::Sound);
  EXPECT_NE(said(r).find("BBSPRGMS.DAT: key files rebuilt from the data file\n"), std::string::npos)
      << said(r);

  // Slots 3 and 4 unreadable, slot 6 a second "P1000" (the name of record 1).
  d = *base;
  for (std::uint32_t n : {3u, 4u}) d[kDat][slot_offset(n)] = 0x40;
  // Written in lower case on purpose: the clash with "P1000" must be found regardless of case, and
  // the record with the lower number stays.
  data::prg::PROGNAME.set_text(&d[kDat][slot_offset(6) + fmt::kSlotPrefix], "p1000");
  load_disk(dir, d);
  r = data::repair_folder(host, dir.path());
  EXPECT_EQ(r.status, data::RepairReport::Lost);
  const std::string s = said(r);
  EXPECT_NE(s.find("BBSPRGMS.DAT: 154 records written into a new data file; the damaged one kept as "
                   "BBSPRGMS.DAT.damaged\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("BBSPRGMS.DAT: slots 3-4 could not be read\n"), std::string::npos) << s;
  EXPECT_NE(s.find("BBSPRGMS.DAT: record 6 dropped: its PROG_KEY \"p1000\" is that of record 1\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("sound; records lost as listed above"), std::string::npos) << s;
  // The file set aside must equal the damaged input byte for byte.
  EXPECT_EQ(slurp(dir / "BBSPRGMS.DAT.damaged"), d[kDat]);

  // Cut inside slot 150: the header counts ten more; an earlier repair's file is kept too.
  d = *base;
  // Slots 1 to 149 stay whole and 10 bytes of slot 150 remain, so the report must name 150 to 160.
  d[kDat].resize(slot_offset(150) + 10);
  d["BBSPRGMS.DAT.damaged"] = {1, 2, 3};
  load_disk(dir, d);
  r = data::repair_folder(host, dir.path());
  EXPECT_EQ(r.status, data::RepairReport::Lost);
  EXPECT_NE(said(r).find("BBSPRGMS.DAT: slots 150-160 (past the end of the file) could not be read\n"),
            std::string::npos)
      << said(r);
  EXPECT_NE(said(r).find("kept as BBSPRGMS.DAT.damaged.2\n"), std::string::npos) << said(r);
  EXPECT_EQ(slurp(dir / "BBSPRGMS.DAT.damaged"), Bytes({1, 2, 3}));
}

// A station stopped without closing leaves its log to the next opener; damage that the log's
// replay puts right is named as such, not passed over as a sound file.
TEST_F(Repair, SaysWhatTheLogReplayPutRight) {
  data::ThrowingHost host(platform::real_file_system(), clock);
  DiskImage stopped;
  {
    Station s(host, {}, dir.path());
    s.CREATE(s.PRG());
    s.SHARE(s.PRG());
    for (int i = 0; i < 10; ++i) {
      s.PRG().buffer = program("P" + std::to_string(1000 + i), i, "program");
      s.ADD(s.PRG());
    }
    // Taken while the station still has the file shared, before the end of the block destroys it,
    // so the log is still there to be replayed.
    stopped = save_disk(dir);
  }
  stopped[kDat][slot_offset(5)] ^= 0x03;
  load_disk(dir, stopped);
  // Proves that the flipped byte counts as damage without the replay; otherwise the Sound result
  // below would show nothing.
  ASSERT_NE(data::verify_folder(platform::real_file_system(), dir.path()).status, data::VerifyReport::Sound);
  const data::RepairReport r = data::repair_folder(host, dir.path());
  std::string said;
  for (const std::string& l : r.lines) said += l + "\n";
  EXPECT_EQ(r.status, data::RepairReport::Sound) << said;
  EXPECT_NE(said.find("BBSPRGMS.DAT: completed from its log: "), std::string::npos) << said;
  EXPECT_NE(said.find(" log records replayed\nBBSPRGMS.DAT: sound\n"), std::string::npos) << said;
  EXPECT_EQ(data::verify_folder(platform::real_file_system(), dir.path()).status, data::VerifyReport::Sound);
}

TEST_F(Repair, AFolderThatCannotBeUsedIsNamedAsSuch) {
  data::ThrowingHost host(platform::real_file_system(), clock);
  spit(dir / "a file", {});
  for (const auto& [folder, said] :
       {std::pair{dir / "nonexist", dir / "nonexist: no such folder; nothing changed"},
        {dir / "a file", dir / "a file: not a folder; nothing changed"}}) {
    const data::RepairReport r = data::repair_folder(host, folder);
    EXPECT_EQ(r.status, data::RepairReport::NotRun);
    EXPECT_EQ(r.lines, std::vector<std::string>{said});
  }
  // The check names a missing file by its code and text.
  const data::VerifyReport v = data::verify_folder(platform::real_file_system(), dir / "nonexist");
  ASSERT_FALSE(v.lines.empty());
  EXPECT_EQ(v.lines[0], "BBSPHONE.DAT: cannot be read: 2 FILE NOT FOUND");
}

TEST_F(Repair, ChangesNothingWhileAnotherStationHasAFileOpen) {
  DiskImage d = *base;
  // Gives the repair something to do, so an unchanged folder shows that it held back and not that
  // there was no work.
  d.erase(kK01);
  load_disk(dir, d);
  data::ThrowingHost host(platform::real_file_system(), clock);
  Station other(host, {}, dir.path());
  // The open file is not the damaged one: a single file in use is enough to stop the repair of the
  // whole folder.
  other.SHARE(other.BBS());
  ASSERT_EQ(other.ERRORCODE(), 0);
  const data::RepairReport r = data::repair_folder(host, dir.path());
  EXPECT_EQ(r.status, data::RepairReport::NotRun);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "BBSUSERS.DAT: open at another station");
  other.CLOSE(other.BBS());
  // Compares the whole folder, so the missing key file must still be missing.
  EXPECT_EQ(save_disk(dir), d);
}

}  // namespace
