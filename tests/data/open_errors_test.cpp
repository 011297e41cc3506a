// Opening files that are missing, foreign, truncated or damaged; the repair of missing key files;
// the error texts and the halt report.
#include <fstream>
#include <map>

#include "data/verify.h"
#include "tests/data/store_fixture.h"
#include "tests/fakes/fault_fs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace storetest;
using data::Station;

class OpenTest : public StoreTest {
 protected:
  std::unique_ptr<Station> s = station();
  data::RecordFile& f = s->BBS();

  void SetUp() override {
    create_and_share(*s, f);
    for (const char* n : {"ADAMS", "BAKER", "CLARK"}) {
      set_user(*s, n);
      s->ADD(f);
    }
    s->CLOSE(f);
  }
  int share() {
    s->SHARE(f);
    return s->ERRORCODE();
  }
};

TEST_F(OpenTest, MissingDataFileGives2AndMissingKeyFileGives46WithTheFileClosed) {
  std::filesystem::remove(path("BBSUSERS.K01"));
  EXPECT_EQ(share(), 46);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(s->ERROR(), "KEY FILE MUST BE REBUILT");
  // The start-up repair: OPEN alone (46 again), BUILD, CLOSE, SHARE.
  s->CLOSE(f);
  s->OPEN(f);
  EXPECT_EQ(s->ERRORCODE(), 46);
  s->BUILD(f);
  EXPECT_EQ(s->ERRORCODE(), 0);
  s->CLOSE(f);
  EXPECT_EQ(share(), 0);
  EXPECT_EQ(users_forward(*s), (std::vector<std::string>{"ADAMS", "BAKER", "CLARK"}));
  data::VerifyReport r;
  data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, r);
  EXPECT_EQ(r.status, data::VerifyReport::Sound) << testing::PrintToString(r.lines);
  s->CLOSE(f);
  std::filesystem::remove(path("BBSUSERS.DAT"));
  EXPECT_EQ(share(), 2);
  EXPECT_EQ(s->NAME(f), "BBSUSERS.DAT");
}

TEST_F(OpenTest, ForeignTruncatedAndDamagedFilesGiveTheirCodes) {
  std::filesystem::copy_file(path("BBSUSERS.DAT"), path("SAVED.DAT"));
  std::filesystem::copy_file(path("BBSUSERS.K01"), path("SAVED.K01"));
  auto restore = [&] {
    std::filesystem::copy_file(path("SAVED.DAT"), path("BBSUSERS.DAT"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(path("SAVED.K01"), path("BBSUSERS.K01"),
                               std::filesystem::copy_options::overwrite_existing);
  };
  // A file made under another definition: the programs file under the users file's name.
  s->CREATE(s->PRG());
  std::filesystem::copy_file(path("BBSPRGMS.DAT"), path("BBSUSERS.DAT"),
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(share(), 27);
  EXPECT_FALSE(f.is_open());
  restore();
  std::filesystem::resize_file(path("BBSUSERS.DAT"), 600);  // slots missing
  EXPECT_EQ(share(), 36);
  restore();
  std::filesystem::resize_file(path("BBSUSERS.DAT"), 100);  // not even a header
  EXPECT_EQ(share(), 36);
  restore();
  corrupt(path("BBSUSERS.DAT"), 0, "GARBAGE!");
  EXPECT_EQ(share(), 36);
  restore();
  corrupt(path("BBSUSERS.DAT"), data::format::off::slots, "\x09");  // a count the header's checksum denies
  EXPECT_EQ(share(), 36);
  restore();
  corrupt(path("BBSUSERS.K01"), 0, "NOTAKEY!");
  EXPECT_EQ(share(), 38);
  EXPECT_EQ(s->ERROR(), "INVALID KEY FILE");
  EXPECT_FALSE(f.is_open());
  restore();
  EXPECT_EQ(share(), 0);
}

// A header whose checksum holds but whose slot count is smaller than the records the file and its
// key hold: refused at open before anything is written (the next ADD would overwrite a live
// record), and damaged for the checker. With the file cut to the count as well, the key still names
// the records past it.
TEST_F(OpenTest, SlotCountThatDisagreesWithTheFileIsDamage) {
  auto bytes = [&] {
    std::map<std::string, std::vector<std::uint8_t>> m;
    for (const char* n : {"BBSUSERS.DAT", "BBSUSERS.K01"}) m[n] = testsupport::slurp(path(n));
    return m;
  };
  auto checker = [&] {
    data::VerifyReport r;
    data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, r);
    return r;
  };
  std::filesystem::remove(path("BBSUSERS.WAL"));  // no log to restore the header from
  forge_header_field(path("BBSUSERS.DAT"), data::format::off::slots, 2);
  const auto before = bytes();
  EXPECT_EQ(share(), 36);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(bytes(), before);
  data::VerifyReport r = checker();
  EXPECT_EQ(r.status, data::VerifyReport::Damaged) << testing::PrintToString(r.lines);
  EXPECT_NE(testing::PrintToString(r.lines).find("longer than its 2 slots"), std::string::npos);

  data::format::DataHeader h;
  {
    const auto b = testsupport::slurp(path("BBSUSERS.DAT"));
    ASSERT_TRUE(h.read(b.data()));
  }
  std::filesystem::resize_file(path("BBSUSERS.DAT"), h.file_size());
  const auto cut = bytes();
  EXPECT_EQ(share(), 38);
  EXPECT_EQ(bytes(), cut);
  r = checker();
  EXPECT_EQ(r.status, data::VerifyReport::Damaged);
  EXPECT_NE(testing::PrintToString(r.lines).find("K01: entry count 3 for 2 records"), std::string::npos)
      << testing::PrintToString(r.lines);
}

// The key file's entry count is not written by every ADD and DELETE: it says at which change of the
// key it was exact, and it is checked (at open and by the checker) only where it is current. A clean
// close makes it exact; one counted at a later change than the data file's, or a current one that is
// wrong, is a key file that does not fit. Files of earlier versions (no change named) keep the
// old rule: always exact.
TEST_F(OpenTest, KeyEntryCountIsCheckedWhereItIsCurrent) {
  namespace fmt = data::format;
  const std::string k01 = path("BBSUSERS.K01");
  const auto key_changes = [&] {
    return fmt::get64(testsupport::slurp(path("BBSUSERS.DAT")).data() + fmt::off::key_changes);
  };
  const auto header = [&] {
    fmt::KeyHeader kh;
    EXPECT_TRUE(kh.read(testsupport::slurp(k01).data()));
    return kh;
  };
  const auto forge = [&](std::uint32_t entries, std::uint64_t counted) {
    fmt::KeyHeader kh = header();
    kh.entries = entries, kh.counted = counted;
    std::vector<std::uint8_t> page(fmt::kPageSize);
    kh.write(page.data());
    std::fstream io(k01, std::ios::in | std::ios::out | std::ios::binary);
    io.write(reinterpret_cast<const char*>(page.data()), fmt::kPageSize);
  };
  const auto checked = [&] {
    data::VerifyReport r;
    data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, r);
    return r;
  };
  EXPECT_EQ(header().entries, 3u);
  EXPECT_EQ(header().counted, key_changes() + 1);

  {  // Two more records, and the station stops without closing: the count on disk is left behind.
    auto t = station();
    t->SHARE(t->BBS());
    for (const char* n : {"DAVIS", "EVANS"}) {
      set_user(*t, n);
      t->ADD(t->BBS());
    }
  }
  EXPECT_EQ(header().entries, 3u);
  EXPECT_LT(header().counted, key_changes() + 1);
  EXPECT_EQ(checked().status, data::VerifyReport::Sound) << testing::PrintToString(checked().lines);
  EXPECT_EQ(share(), 0);
  EXPECT_EQ(users_forward(*s).size(), 5u);
  s->CLOSE(f);  // having written nothing: the files are left as they are
  EXPECT_EQ(header().entries, 3u);
  EXPECT_EQ(share(), 0);
  set_user(*s, "FRANK");
  s->ADD(f);
  s->DELETE(f);
  s->CLOSE(f);
  EXPECT_EQ(header().entries, 5u);
  EXPECT_EQ(header().counted, key_changes() + 1);

  struct Case {
    std::uint32_t entries;
    std::uint64_t counted;  // relative to the data file's change counter of the key, + 1
    long plus;
    int code;
  };
  const Case cases[] = {
      {5, 0, 0, 0},   // an earlier version's exact count
      {4, 0, 0, 38},  // an earlier version's wrong count
      {4, 1, -1, 0},  // left behind by a station that stopped
      {4, 1, 0, 38},  // current and wrong
      {5, 1, 1, 38},  // counted at a change the data file never saw
  };
  for (const Case& c : cases) {
    forge(c.entries, c.counted == 0 ? 0 : std::uint64_t(long(key_changes()) + 1 + c.plus));
    EXPECT_EQ(share(), c.code) << c.entries << " " << c.plus;
    EXPECT_EQ(checked().status, c.code == 0 ? data::VerifyReport::Sound : data::VerifyReport::Damaged)
        << testing::PrintToString(checked().lines);
    if (c.code == 0) {
      set_user(*s, "FRANK");  // read and written as ever; an earlier version's page takes the new rule
      s->ADD(f);
      EXPECT_EQ(s->ERRORCODE(), 0);
      EXPECT_EQ(header().counted == 0, false);
      EXPECT_EQ(checked().status, data::VerifyReport::Sound) << testing::PrintToString(checked().lines);
      s->DELETE(f);
      EXPECT_EQ(users_forward(*s).size(), 5u);
      s->CLOSE(f);
      EXPECT_EQ(checked().status, data::VerifyReport::Sound) << testing::PrintToString(checked().lines);
      EXPECT_EQ(header().entries, 5u);
      EXPECT_EQ(header().counted, key_changes() + 1);
    }
  }
}

// The data header names the BUILD whose key files are the file's: a key file of another BUILD (or of
// the CREATE) is one a BUILD replaced and gives 46, as the checker says; a header of an earlier version
// names none and takes any key file of its identity.
TEST_F(OpenTest, KeyFilesAreTheOnesTheLastBuildMade) {
  namespace fmt = data::format;
  s->BUILD(f);
  ASSERT_EQ(s->ERRORCODE(), 0);
  s->CLOSE(f);
  fmt::DataHeader h;
  ASSERT_TRUE(h.read(testsupport::slurp(path("BBSUSERS.DAT")).data()));
  fmt::KeyHeader kh;
  ASSERT_TRUE(kh.read(testsupport::slurp(path("BBSUSERS.K01")).data()));
  ASSERT_NE(h.keys_built, 0u);
  ASSERT_EQ(kh.built, h.keys_built);
  const auto forge = [&](std::uint64_t keys_built) {
    fmt::DataHeader g = h;
    g.keys_built = keys_built;
    std::vector<std::uint8_t> b(fmt::kHeaderSize);
    g.write(b.data());
    std::fstream io(path("BBSUSERS.DAT"), std::ios::in | std::ios::out | std::ios::binary);
    io.write(reinterpret_cast<const char*>(b.data()), fmt::kHeaderSize);
  };
  for (const auto& [keys_built, code] : {std::pair{h.keys_built + 1, 46}, {h.keys_built - 1, 46}, {0, 0}}) {
    forge(keys_built);
    EXPECT_EQ(share(), code) << keys_built;
    data::VerifyReport r;
    data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, r);
    EXPECT_EQ(r.status, code == 0 ? data::VerifyReport::Sound : data::VerifyReport::Damaged) << keys_built;
    s->CLOSE(f);
  }
}

// A data header of an earlier version carries its checksum byte by byte: read as it is, and written
// in the word-wise form from the next write on. A form that no version writes is no header of ours.
TEST_F(OpenTest, HeaderChecksumOfAnEarlierFormIsReadAndRewritten) {
  namespace fmt = data::format;
  const auto form = [&] {
    return fmt::get32(testsupport::slurp(path("BBSUSERS.DAT")).data() + fmt::off::checksum_form);
  };
  EXPECT_EQ(form(), fmt::kWordSumHeader);
  std::filesystem::remove(path("BBSUSERS.WAL"));  // no log to bring a header back from
  forge_header_field(path("BBSUSERS.DAT"), fmt::off::checksum_form, 0);
  {
    const auto b = testsupport::slurp(path("BBSUSERS.DAT"));
    std::uint8_t h[fmt::kHeaderSize];
    std::memcpy(h, b.data(), sizeof h);
    fmt::put32(h + fmt::off::write_seq, 0);
    EXPECT_EQ(fmt::get32(h + fmt::off::checksum), std::uint32_t(fmt::fnv64(h, fmt::off::checksum)));
  }
  EXPECT_EQ(share(), 0);
  EXPECT_EQ(users_forward(*s).size(), 3u);
  set_user(*s, "DAVIS");
  s->ADD(f);
  s->CLOSE(f);
  EXPECT_EQ(form(), fmt::kWordSumHeader);
  EXPECT_EQ(share(), 0);
  EXPECT_EQ(users_forward(*s).size(), 4u);
  s->CLOSE(f);
  std::filesystem::remove(path("BBSUSERS.WAL"));
  forge_header_field(path("BBSUSERS.DAT"), fmt::off::checksum_form, 2);
  EXPECT_EQ(share(), 36);
}

TEST_F(OpenTest, DamagedKeyPageFoundDuringAnOperationHaltsWithTheKeyFileNamed) {
  ASSERT_EQ(share(), 0);  // kept open, so that the next opener does not replay the log over the damage
  corrupt(path("BBSUSERS.K01"), data::format::kPageSize, std::string(16, '\x7F'));
  auto t = station();
  t->SHARE(t->BBS());
  ASSERT_EQ(t->ERRORCODE(), 0);  // the header page is sound
  try {
    t->SET(t->key(t->BBS(), data::bbs::USER_KEY));
    t->NEXT(t->BBS());
    FAIL() << "no halt";
  } catch (const data::StoreHalted& h) {
    EXPECT_EQ(h.report.subject, path("BBSUSERS.K01"));
    EXPECT_EQ(h.report.code_line, "ERROR CODE:38 INVALID KEY FILE");
    EXPECT_EQ(h.report.dos_line, "DOS ERROR :0 ");
  }
  std::ifstream dump(path("VORTANE.DMP"));
  std::string text((std::istreambuf_iterator<char>(dump)), {});
  EXPECT_NE(text.find("ORLEVAN"), std::string::npos);
  EXPECT_NE(text.find("ERROR CODE:38 INVALID KEY FILE"), std::string::npos);
}

TEST_F(OpenTest, BuildOfASharedFileHalts) {
  ASSERT_EQ(share(), 0);
  try {
    s->BUILD(f);
    FAIL() << "no halt";
  } catch (const data::StoreHalted& h) {
    EXPECT_EQ(h.report.code_line, "ERROR CODE:63 EXCLUSIVE ACCESS REQUIRED");
  }
}

TEST_F(OpenTest, ReadOnlyFileOpensWith67AndRefusesWrites) {
  fakes::FaultFileSystem ro(platform::real_file_system());  // the data files open only for reading
  ro.refuse_writing();
  data::ThrowingHost ro_host(ro, clock);
  data::StoreOptions o;
  o.sync = false;
  Station r(ro_host, o, dir.string());
  r.SHARE(r.BBS());
  EXPECT_EQ(r.ERRORCODE(), 67);
  EXPECT_EQ(r.ERROR(), "FILE OPENED READ-ONLY");
  EXPECT_TRUE(r.BBS().is_open());
  EXPECT_EQ(users_forward(r), (std::vector<std::string>{"ADAMS", "BAKER", "CLARK"}));
  set_user(r, "NEW");
  r.ADD(r.BBS());
  EXPECT_EQ(r.ERRORCODE(), 5);
}

// A writer killed between its log record and its writes in place: a station that can only read
// sees the committed change from the log, the key pages with it (logged as the bytes that changed).
TEST_F(OpenTest, AReadOnlyStationSeesWhatAKilledWriterLoggedKeysAndAll) {
  data::StoreOptions o;
  o.sync = false;
  {
    fakes::FaultFileSystem killed(platform::real_file_system());
    data::ThrowingHost killed_host(killed, clock);
    Station w(killed_host, o, dir.string());
    w.SHARE(w.BBS());
    ASSERT_EQ(w.ERRORCODE(), 0);
    killed.add(fakes::FaultRule::crash(fakes::Call::Write, 1).on(".K01"));
    set_user(w, "BROWN");
    EXPECT_THROW(w.ADD(w.BBS()), fakes::Crash);
  }
  fakes::FaultFileSystem ro(platform::real_file_system());
  ro.refuse_writing();
  data::ThrowingHost ro_host(ro, clock);
  Station r(ro_host, o, dir.string());
  r.SHARE(r.BBS());
  ASSERT_EQ(r.ERRORCODE(), 67);
  EXPECT_EQ(users_forward(r), (std::vector<std::string>{"ADAMS", "BAKER", "BROWN", "CLARK"}));
}

// A station gone without closing leaves its records since the durable point to the next first
// opener's replay: the checker compares them with the files in place, held status apart (written
// outside the log), and finds bytes changed since damaged, as the program would not see them.
TEST_F(OpenTest, CheckerComparesWhatTheNextOpenerReplaysWithTheFilesInPlace) {
  {
    auto w = station();
    w->SHARE(w->BBS());
    set_user(*w, "DAVIS");
    w->ADD(w->BBS());
    w->HOLD(w->BBS());
    w->GET(w->BBS(), 4);  // the record just added: its slot in the log, not held there
    ASSERT_EQ(w->ERRORCODE(), 0);
  }  // no CLOSE
  const auto check = [&] {
    data::VerifyReport r;
    data::verify_file(platform::real_file_system(), dir.string(), data::kUsersFile, r);
    return testing::PrintToString(r.lines);
  };
  EXPECT_EQ(check().find("differ"), std::string::npos) << check();
  const auto saved = testsupport::slurp(path("BBSUSERS.DAT"));
  const auto put_back = [&] {
    std::ofstream(path("BBSUSERS.DAT"), std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
  };
  // The key's change counter, under a checksum made right again; a letter of the record added.
  forge_header_field(path("BBSUSERS.DAT"), data::format::off::key_changes, 1000);
  EXPECT_NE(check().find("BBSUSERS.DAT: bytes at offset 88 differ from log record"), std::string::npos)
      << check();
  put_back();
  data::format::DataHeader h;
  ASSERT_TRUE(h.read(saved.data()));
  corrupt(path("BBSUSERS.DAT"), h.slot_offset(4) + data::format::kSlotPrefix + 1, "X");
  EXPECT_NE(check().find("differ from log record"), std::string::npos) << check();
  put_back();
  EXPECT_EQ(share(), 0);
  EXPECT_EQ(users_forward(*s), (std::vector<std::string>{"ADAMS", "BAKER", "CLARK", "DAVIS"}));
}

TEST(ErrorTable, TextsByCode) {
  const std::pair<int, const char*> cases[] = {
      {0, ""},
      {2, "FILE NOT FOUND"},
      {28, ""},
      {33, "RECORD NOT AVAILABLE"},
      {52, " HAS COMPILE ERRORS"},
      {73, "MEMO FILE NOT FOUND"},
      {74, "UNKNOWN ERROR"},
      {1000, "UNKNOWN ERROR"},
  };
  for (auto [code, text] : cases) EXPECT_EQ(data::error_text(code), text) << code;
}

// The banner's date and time of day both come from the station's clock, the date turning with it
// at midnight.
TEST(HaltReport, BannerDateAndTimeComeFromTheClock) {
  fakes::FakeClock clock;
  clock.date = {1999, 12, 31};
  clock.day_offset = platform::Clock::kHundredthsPerDay - 150;  // 23:59:58.50
  auto banner = [&] {
    return data::make_halt_report(clock, "X", 38, 0, false, std::source_location::current()).banner;
  };
  EXPECT_EQ(banner(), "ORLEVAN Version 1.0  12/31/1999 23:59:58");
  clock.sleep_ms(2000);
  EXPECT_EQ(banner(), "ORLEVAN Version 1.0  01/01/2000 00:00:00");
}

TEST(HaltReport, DosLineRules) {
  fakes::FakeClock clock;
  struct Case {
    int code, dos;
    bool sharing;
    const char* code_line;
    const char* dos_line;
  } cases[] = {
      {38, 0, false, "ERROR CODE:38 INVALID KEY FILE", "DOS ERROR :0 "},
      {5, 5, false, "ERROR CODE:5 ACCESS DENIED", "DOS ERROR :0 "},  // same as the code: shown as 0
      {63, 5, true, "ERROR CODE:63 EXCLUSIVE ACCESS REQUIRED", "DOS ERROR :32 SHARING VIOLATION"},
      {36, 2, false, "ERROR CODE:36 INVALID DATA FILE", "DOS ERROR :2 FILE NOT FOUND"},
      {36, 19, false, "ERROR CODE:36 INVALID DATA FILE", "DOS ERROR :19 UNKNOWN DOS ERROR"},
      {80, 0, false, "ERROR CODE:80 ** INTERNAL ERROR **", "DOS ERROR :0 "},
  };
  for (const Case& c : cases) {
    const data::HaltReport r = data::make_halt_report(clock, "ERROR FROM GET", c.code, c.dos, c.sharing,
                                                      std::source_location::current());
    EXPECT_EQ(r.code_line, c.code_line);
    EXPECT_EQ(r.dos_line, c.dos_line);
    EXPECT_EQ(r.subject, "ERROR FROM GET");
    EXPECT_EQ(r.banner.rfind("ORLEVAN Version 1.0", 0), 0u) << r.banner;
  }
}

}  // namespace
