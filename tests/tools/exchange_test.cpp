// CSV export and import through the store: round trips byte for byte, every kind of bad input
// refused with its line and column and nothing written, exports beside a station that adds and
// deletes, and a disk failure part-way through an import.
#include "tools/lib/exchange.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "data/open_for_work.h"
#include "data/verify.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fault_fs.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/csv.h"

namespace {

using testsupport::TempDir;
namespace bbs = data::bbs;
namespace prg = data::prg;
namespace phn = data::phn;

// The pointer is used unchecked, so word must be a table that table_named() knows; the tests use
// "users", "programs" and "ledger".
const tools::Table& table(std::string_view word) { return *tools::table_named(word); }

// A folder with stations over it. Each helper opens a Station of its own and lets it go on return,
// so the next one works from what is in the files. host takes clock, which therefore has to be
// declared before it.
struct Folder {
  TempDir dir;
  fakes::FakeClock clock;
  data::ThrowingHost host{platform::real_file_system(), clock};
  data::StoreOptions options;

  // The pieces that export_csv() hands to the callback are joined into one text. A failed export
  // marks the test as failed here, yet returns what had come out so far.
  std::string export_text(std::string_view word) {
    data::Station s(host, options, dir.path());
    std::string out;
    const tools::Outcome o = tools::export_csv(s, table(word), [&](std::string_view p) { out += p; });
    EXPECT_EQ(o.status, 0) << (o.errors.empty() ? "" : o.errors[0]);
    return out;
  }
  tools::Outcome import_text(std::string_view word, std::string_view csv) {
    data::Station s(host, options, dir.path());
    return tools::import_csv(s, table(word), csv);
  }
  // Adds records to the file of a table, creating it when needed.
  void add(std::string_view word, const std::vector<data::Bytes>& recs) {
    data::Station s(host, options, dir.path());
    data::RecordFile& f = tools::record_file(s, table(word));
    ASSERT_EQ(data::share_for_work(s, f), data::OpenOutcome::Shared);
    for (const data::Bytes& r : recs) {
      f.buffer = r;
      s.ADD(f);
      ASSERT_EQ(s.ERRORCODE(), 0);
    }
  }
  // Every record image in the order of the first key.
  std::vector<data::Bytes> records(std::string_view word) {
    data::Station s(host, options, dir.path());
    data::RecordFile& f = tools::record_file(s, table(word));
    std::vector<data::Bytes> out;
    s.SHARE(f);
    // A file that cannot be shared gives an empty list and no failure here; two such lists would
    // compare equal.
    if (s.ERRORCODE() != 0) return out;
    s.SET(s.key(f, 0));
    for (s.NEXT(f); s.ERRORCODE() == 0; s.NEXT(f)) out.push_back(f.buffer);
    return out;
  }
  // True while not even an empty data file has been created; the tests of refused input rest on
  // this.
  bool empty() const { return std::filesystem::is_empty(dir.path()); }
};

// Fields that a test does not set keep the values clear_record() gives them, which is what an
// import has to leave in columns that are missing.
data::Bytes blank(const data::FileDef& def) {
  data::Bytes r(std::size_t(def.record_length));
  data::clear_record(def, r.data(), 0);
  return r;
}

// Dates are given as day numbers: 4 is 1801-01-01 and 109211 is 2099-12-31. Fields without a
// parameter stay cleared.
data::Bytes user(std::string_view last, std::string_view first, std::string_view city, std::int64_t zip,
                 std::int64_t phone, std::int32_t first_call, std::int32_t sub_date, std::int64_t seclvl) {
  data::Bytes r = blank(data::kUsersFile);
  bbs::LNAME.set_text(r.data(), last);
  bbs::FNAME.set_text(r.data(), first);
  bbs::CITY.set_text(r.data(), city);
  bbs::ZIP.set_number(r.data(), zip);
  bbs::HOMENUM.set_number(r.data(), phone);
  bbs::FIRSTCALL.set_number(r.data(), first_call);
  bbs::SUBDATE.set_number(r.data(), sub_date);
  bbs::SECLVL.set_number(r.data(), seclvl);
  return r;
}

// Every field at its limits: texts filling their width with quotes, commas, a leading blank and
// characters of every part of code page 437; the first and last dates; the largest and most
// negative numbers.
data::Bytes user_at_limits(int i) {
  data::Bytes r = blank(data::kUsersFile);
  std::string glyphs;
  // Position k holds character k + 1, so glyphs has 255 characters; quotes and commas are replaced
  // so that those in the text are just the ones set below.
  for (int c = 1; c < 256; ++c) glyphs += char(c == '"' || c == ',' ? 'x' : c);
  for (const data::Field& f : data::kUsersFile.fields) {
    if (f.type == data::FieldType::String) {
      // The start moves with i and the field and stays within 0-199, which leaves at least 56
      // characters for the width: i = 1 and offset 20 begin at 27, character 28.
      std::string t = glyphs.substr(std::size_t((i * 7 + f.offset) % 200), std::size_t(f.width));
      // These force quoting on export: with i = 0 a text begins with blank, comma, quote, and with
      // i = 1 with quote, comma, quote.
      if (f.width > 3) t[0] = i % 3 == 0 ? ' ' : '"', t[1] = ',', t[2] = '"';
      f.set_text(r.data(), t);
    }
  }
  bbs::ZIP.set_number(r.data(), i % 2 ? 99999 : -99999);
  bbs::HOMENUM.set_number(r.data(), 9'999'999'999);
  bbs::OTHERNUM.set_number(r.data(), 1);
  bbs::BBSNUM.set_number(r.data(), i % 5 ? 1'000'000'000 + i : 0);
  bbs::SECLVL.set_number(r.data(), i % 2 ? -99999 : 99999);
  bbs::FIRSTCALL.set_number(r.data(), 4);     // 1801-01-01
  bbs::SUBDATE.set_number(r.data(), 109211);  // 2099-12-31
  return r;
}

std::vector<data::Bytes> sample_users() {
  // Texts in the files are code page 437: 0x94 is ö; C9 CD BB 01 draw ╔═╗☺.
  return {user("Smith", "John", "K\x94ln", 12345, 5551234567, 4, 109211, 100),
          user("SMITH", "JOHN", "", -1, 0, 0, 0, -99999),  // same key value, after by record number
          user(" lead", "Jr., \"Q\"", "\xC9\xCD\xBB\x01", 99999, 1, 40000, 0, 99999),
          user("Zz", "12345678901234567890",
               "a\x01"
               "b",
               0, 9'999'999'999, 0, 109211, 0)};
}

std::vector<data::Bytes> sample_programs() {
  std::vector<data::Bytes> out;
  for (auto [name, size] : {std::pair{"PKZIP", 999999999}, {"arj,x", -999999999}, {"Q\"UOTE", 0}}) {
    data::Bytes r = blank(data::kProgramsFile);
    prg::PROGNAME.set_text(r.data(), name);
    prg::FILESIZE.set_number(r.data(), size);
    prg::DESCRIPT1.set_text(r.data(), "line one, with a comma");
    prg::DESCRIPT4.set_text(r.data(), std::string(40, '\xB0'));
    prg::DRIVEID.set_text(r.data(), "C");
    out.push_back(r);
  }
  return out;
}

std::vector<data::Bytes> sample_ledger() {
  std::vector<data::Bytes> out;
  // Amounts are in hundredths: -9999999 is exported as -99999.99 and, negated for the amount paid,
  // as 99999.99. Two rows share day 40000, so their order does not come from the date.
  for (auto [day, amount] : {std::pair{4, -9999999}, {109211, 9999999}, {40000, -50}, {40000, 0}}) {
    data::Bytes r = blank(data::kPhoneFile);
    phn::BILLDATE.set_number(r.data(), day);
    phn::INVOICE.set_number(r.data(), 99'999'999'999);
    phn::BILLAMOUNT.set_number(r.data(), amount);
    phn::AMOUNTPAID.set_number(r.data(), -amount);
    phn::PHONEBAL.set_number(r.data(), 1);
    phn::HOWPAID.set_text(r.data(), "CHECK");
    phn::CHECKNUM.set_number(r.data(), -99999);
    out.push_back(r);
  }
  return out;
}

TEST(Exchange, EachFileRoundTripsByteForByte) {
  Folder a, b;
  a.add("users", sample_users());
  a.add("programs", sample_programs());
  a.add("ledger", sample_ledger());
  for (std::string_view word : {"users", "programs", "ledger"}) {
    const std::string first = a.export_text(word);
    const tools::Outcome in = b.import_text(word, first);
    ASSERT_EQ(in.status, 0) << word << ": " << (in.errors.empty() ? "" : in.errors[0]);
    EXPECT_EQ(b.export_text(word), first) << word;
    // Equal texts are not enough: a value that the export loses would be missing from both texts
    // alike, so the record images are compared too.
    EXPECT_EQ(b.records(word), a.records(word)) << word << ": the record images differ";
  }
  EXPECT_EQ(a.export_text("users").substr(0, 60),
            "last_name,first_name,address1,address2,city,state,zip,home_p");
  const std::string users = a.export_text("users");
  // Quotes are doubled inside quotes, a leading blank is quoted, code page 437 comes out as UTF-8
  // and the phone number 1 is padded to ten digits.
  EXPECT_NE(users.find("\r\n\" lead\",\"Jr., \"\"Q\"\"\",,,╔═╗☺,,99999,0000000001,"), std::string::npos)
      << users;
  EXPECT_NE(users.find("Smith,John,,,Köln,,12345,5551234567,,,,,100,1801-01-01,2099-12-31\r\n"),
            std::string::npos);
  EXPECT_NE(a.export_text("ledger").find("1801-01-01,99999999999,-99999.99,,99999.99,0.01,CHECK,-99999\r\n"),
            std::string::npos);
  EXPECT_EQ(data::verify_folder(platform::real_file_system(), b.dir.path()).status,
            data::VerifyReport::Sound);
}

// 10^5 users with every field at its limits, there and back.
TEST(Exchange, HundredThousandUsersAtTheLimitsRoundTrip) {
  Folder a, b;
  a.options.sync = b.options.sync = false;
  std::vector<data::Bytes> users;
  for (int i = 0; i < 100'000; ++i) users.push_back(user_at_limits(i));
  a.add("users", users);
  const std::string first = a.export_text("users");
  const tools::Outcome in = b.import_text("users", first);
  ASSERT_EQ(in.status, 0) << (in.errors.empty() ? "" : in.errors[0]);
  EXPECT_EQ(in.added, 100'000);
  // EXPECT_TRUE keeps a mismatch from printing two very large texts, as EXPECT_EQ would try to.
  EXPECT_TRUE(b.export_text("users") == first);
  EXPECT_TRUE(b.records("users") == a.records("users"));
}

struct BadInput {
  std::string what, word, csv, reported;  // `reported` begins the first message
};

TEST(Exchange, BadInputIsRefusedWholeWithItsLineAndColumn) {
  std::string garbage;
  std::mt19937 rng(7);
  for (int i = 0; i < 4000; ++i) garbage += char(rng() % 256);
  const std::string huge(10 << 20, 'x');
  const std::vector<BadInput> cases = {
      {"wrong field count", "users", "last_name,first_name\nA,B\nC\n",
       "line 3: csv: 1 fields, the header has 2"},
      {"unterminated quote", "users", "last_name\r\nA\r\n\"abc\r\n",
       "line 3: csv: a quoted field is not closed"},
      {"quote inside a field", "users", "last_name\nab\"c\n",
       "line 2: csv: a quote inside an unquoted field"},
      {"over-long text", "users", "last_name\n" + std::string(21, 'a') + "\n",
       "line 2: last_name: too long: 21 characters, at most 20"},
      {"no such day", "users", "last_name,first_call\nA,2026-02-30\n",
       "line 2: first_call: \"2026-02-30\" is not a date"},
      {"year before 1801", "users", "subscription_ends\n1800-12-31\n",
       "line 2: subscription_ends: \"1800-12-31\": the year is outside 1801-2099"},
      {"year after 2099", "ledger", "paid_date\n2100-01-01\n",
       "line 2: paid_date: \"2100-01-01\": the year is outside"},
      {"not a date", "ledger", "bill_date\n12/31/99\n",
       "line 2: bill_date: \"12/31/99\" is not a date (YYYY-MM-DD)"},
      {"number out of range", "users", "zip\n100000\n",
       "line 2: zip: \"100000\" is out of range (-99999 to 99999)"},
      {"negative out of range", "programs", "program_name,file_size\nA,-1000000000\n",
       "line 2: file_size: \"-1000000000\" is out of range"},
      {"money out of range", "ledger", "bill_amount\n100000.00\n",
       "line 2: bill_amount: \"100000.00\" is out of range (-99999.99 to 99999.99)"},
      {"three decimals", "ledger", "amount_paid\n1.005\n",
       "line 2: amount_paid: \"1.005\" is not an amount like 12.34"},
      {"three decimals after no units", "ledger", "amount_paid\n-.005\n",
       "line 2: amount_paid: \"-.005\" is not an amount like 12.34"},
      {"second point", "ledger", "bill_amount\n1.2.3\n",
       "line 2: bill_amount: \"1.2.3\" is not an amount like 12.34"},
      {"point alone", "ledger", "bill_amount\n.\n", "line 2: bill_amount: \".\" is not an amount"},
      {"sign alone", "ledger", "bill_amount\n-\n", "line 2: bill_amount: \"-\" is not an amount"},
      {"two signs", "ledger", "bill_amount\n+-1\n", "line 2: bill_amount: \"+-1\" is not an amount"},
      {"sign after the digits", "ledger", "bill_amount\n5-\n",
       "line 2: bill_amount: \"5-\" is not an amount"},
      {"letters in an amount", "ledger", "phone_balance\n1.5x\n",
       "line 2: phone_balance: \"1.5x\" is not an amount"},
      {"negative money out of range", "ledger", "bill_amount\n-100000\n",
       "line 2: bill_amount: \"-100000\" is out of range"},
      {"not a number", "ledger", "invoice\n12a\n", "line 2: invoice: \"12a\" is not a whole number"},
      {"short phone number", "users", "home_phone\n555-1234\n",
       "line 2: home_phone: \"555-1234\" is not a ten-digit phone number"},
      {"no code page 437 form", "users", "city\nA€\n", "line 2: city: U+20AC has no code page 437 form"},
      {"line end inside a text", "users", "last_name,city\n\"a\nb\",x\nB,€\n",
       "line 2: last_name: U+000A has no code page 437 form"},
      {"not UTF-8", "users", "city\n\xC3(\n", "line 2: city: not UTF-8 text"},
      {"duplicate program names", "programs", "program_name,file_size\nPKZIP,1\nARJ,2\npkzip,3\n",
       "line 4: program_name: the same as line 2"},
      {"unknown column", "programs", "program_name,size\nA,1\n",
       "line 1: \"size\": not a column of programs"},
      {"column twice", "programs", "program_name,program_name\nA,A\n",
       "line 1: \"program_name\": the column is named twice"},
      {"empty file", "users", "", "line 1: header: missing (the input is empty)"},
      {"header only", "users", "last_name,first_name\r\n", "line 2: csv: no rows after the header"},
      {"binary garbage", "programs", garbage, "line 1: "},
      {"a 10 MB single line", "users", huge, "line 1: header: a field longer than 4096 bytes"},
      {"a 10 MB row", "users", "last_name\n" + huge, "line 2: csv: a field longer than 4096 bytes"},
  };
  for (const BadInput& c : cases) {
    // A fresh folder for each case, or the files of an earlier one would make the check for an
    // empty folder fail.
    Folder f;
    const tools::Outcome o = f.import_text(c.word, c.csv);
    EXPECT_EQ(o.status, 1) << c.what;
    ASSERT_FALSE(o.errors.empty()) << c.what;
    EXPECT_EQ(o.errors[0].substr(0, c.reported.size()), c.reported) << c.what;
    EXPECT_EQ(o.added, 0) << c.what;
    // No file at all, not even an empty one: bad input has to be found before the import creates
    // anything.
    EXPECT_TRUE(f.empty()) << c.what << ": something was written";
  }
}

// Amounts as the ledger form takes them: units, an optional point, up to two decimals, a sign.
TEST(Exchange, AmountsInEveryFormTheLedgerFormTakes) {
  // The index depends on the order of the table's columns; the name check stops the test if that
  // order changes.
  const tools::Column& amount = table("ledger").columns[2];
  ASSERT_EQ(amount.name, "bill_amount");
  const std::pair<std::string, std::int64_t> cases[] = {
      {".5", 50},  {"-.5", -50},  {"+1.00", 100},     {"100", 10000},        {"112.3", 11230},
      {"7.", 700}, {"-0.01", -1}, {"+.05", 5},        {"99999.99", 9999999}, {"-99999.99", -9999999},
      {"0", 0},    {"", 0},       {"00012.30", 1230},
  };
  for (const auto& [text, cents] : cases) {
    // Blank for each text, so that a cell left unset shows up instead of keeping the amount before
    // it. "112.3" has to give 11230 hundredths and ".5" 50.
    data::Bytes r = blank(data::kPhoneFile);
    EXPECT_EQ(tools::set_cell(amount, text, r.data()), "") << text;
    EXPECT_EQ(phn::BILLAMOUNT.number(r.data()), cents) << text;
  }
}

TEST(Exchange, EveryBadRowIsReportedAndGoodRowsAroundThemAreNotAdded) {
  Folder f;
  const tools::Outcome o = f.import_text("users", "last_name,zip\nA,1\nB,x\nC,2\nD,999999\n");
  ASSERT_EQ(o.errors.size(), 2u);
  EXPECT_EQ(o.errors[0], "line 3: zip: \"x\" is not a whole number");
  EXPECT_EQ(o.errors[1].substr(0, 12), "line 5: zip:");
  EXPECT_TRUE(f.empty());
}

TEST(Exchange, ProgramNamesAlreadyInTheFileAreRefusedInAnyCase) {
  Folder f;
  f.add("programs", sample_programs());
  const std::string before = f.export_text("programs");
  const tools::Outcome o = f.import_text("programs", "program_name,file_size\nNEW,1\npkzip,2\n");
  ASSERT_EQ(o.errors.size(), 1u);
  EXPECT_EQ(o.errors[0], "line 3: program_name: already in BBSPRGMS.DAT");
  EXPECT_EQ(f.export_text("programs"), before);
  // Found against the file after every row's own faults, still reported in line order.
  const tools::Outcome two = f.import_text("programs", "program_name,file_size\npkzip,1\nNEW,x\n");
  EXPECT_EQ(two.errors, (std::vector<std::string>{"line 2: program_name: already in BBSPRGMS.DAT",
                                                  "line 3: file_size: \"x\" is not a whole number"}));
  // NEW goes in here, so neither refused import can have left it behind.
  EXPECT_EQ(f.import_text("programs", "program_name\nNEW\n").done, "1 row added to BBSPRGMS.DAT");
}

TEST(Exchange, AFolderThatDoesNotExistIsOneError) {
  Folder f;
  // The station is opened on a path inside the folder that was not created, so the fault shows
  // when the import tries to create the file: status 2, where bad input gives 1.
  data::Station s(f.host, f.options, f.dir / "nonexist");
  const tools::Outcome o = tools::import_csv(s, table("users"), "last_name\nA\n");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.errors, std::vector<std::string>{"BBSUSERS.DAT: cannot be created: 2 FILE NOT FOUND"});
}

TEST(Exchange, ColumnsInAnyOrderAndMissingOnesBlank) {
  Folder f;
  // A byte order mark, a blank line between the rows and a quoted empty name; the mark must not
  // become part of a column name, nor the blank line a row.
  const tools::Outcome o = f.import_text("users",
                                         "\xEF\xBB\xBF"
                                         "city,last_name\r\nBonn,Meyer\r\n\r\n\"Wien\",\"\"\r\n");
  ASSERT_EQ(o.status, 0) << o.errors[0];
  EXPECT_EQ(o.done, "2 rows added to BBSUSERS.DAT");
  const auto recs = f.records("users");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(bbs::CITY.text(recs[0].data()), "Wien" + std::string(16, ' '));  // blank name first
  EXPECT_EQ(bbs::LNAME.text(recs[1].data()), "Meyer" + std::string(15, ' '));
  // Compares the whole record, so a column missing from the input has to equal a cleared field.
  EXPECT_EQ(recs[1], [] {
    data::Bytes r = blank(data::kUsersFile);
    bbs::CITY.set_text(r.data(), "Bonn");
    bbs::LNAME.set_text(r.data(), "Meyer");
    return r;
  }());
}

// A station adds and deletes users in another process while exports run: every exported row is
// one that was written whole (its fields agree with each other), and no export fails.
TEST(Exchange, ExportBesideAStationThatAddsAndDeletes) {
  Folder f;
  auto tagged = [](int i) {
    char name[16];
    // Eight characters, such as U0000042, from which the reader below gets i back; the other
    // fields follow from i, so a row pieced together from two writes would contradict itself.
    std::snprintf(name, sizeof name, "U%07d", i);
    return user(name, name, name, i % 100000, 0, 4 + i % 1000, 0, i % 99999);
  };
  // The other station works in bursts of 50 turns, one started as each export starts: a writer
  // that never pauses would take the lock again before a waiting reader is woken, and under the
  // sanitizers starve the export for minutes.
  constexpr int kStart = 600, kBurst = 50;
  std::vector<data::Bytes> start;
  for (int i = 0; i < kStart; ++i) start.push_back(tagged(i));
  f.add("users", start);
  // One byte through this pipe starts one burst. The child closes its own write end, so its read
  // gets end of file when the parent is gone and it leaves by itself.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(go[1]);
    data::Station s(f.host, f.options, f.dir.path());
    data::RecordFile& u = s.BBS();
    s.SHARE(u);
    std::mt19937 rng(1);
    char x;
    // i runs on from burst to burst: 600-649, then 650-699, up to 1099 after ten, so no name comes
    // twice.
    for (int i = kStart; ::read(go[0], &x, 1) == 1;) {
      for (const int end = i + kBurst; i < end; ++i) {
        u.buffer = tagged(i);
        s.ADD(u);
        // Every other turn a delete too, so the file grows from burst to burst.
        if (i % 2 == 0) {
          // Picks a number from 1 to 600. One that gives an error code, such as a record already
          // deleted, is passed over, so a burst adds 50 records and deletes at most 25.
          s.GET(u, std::int64_t(1 + rng() % kStart));
          if (s.ERRORCODE() == 0) s.DELETE(u);
        }
      }
    }
    ::_exit(0);
  }
  ::close(go[0]);
  // The row counts that were seen; more than one shows that exports met the file at different
  // stages.
  std::set<std::string> sizes;
  for (int round = 0; round < 10; ++round) {
    // The byte sets the child going and the export starts at once beside it; waiting for the burst
    // to end would take away the overlap that is tested.
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    const std::string text = f.export_text("users");
    tools::csv::Reader r(text);
    tools::csv::Record rec;
    ASSERT_TRUE(r.next(rec));
    long rows = 0;
    while (r.next(rec)) {
      ++rows;
      ASSERT_EQ(rec.fields.size(), 15u);
      // U0000042 gives 42. Columns 0, 1 and 4 are the names and the city, 6 the zip and 12 the
      // security level, as tagged() filled them.
      const int i = std::stoi(rec.fields[0].substr(1));
      ASSERT_EQ(rec.fields[1], rec.fields[0]);
      ASSERT_EQ(rec.fields[4], rec.fields[0]);
      ASSERT_EQ(rec.fields[6], std::to_string(i % 100000));
      ASSERT_EQ(rec.fields[12], std::to_string(i % 99999));
    }
    sizes.insert(std::to_string(rows));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child must have ended through the kill above; go[1] is still open here, so it had no end
  // of file to leave on.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the adding station stopped by itself";
  EXPECT_GT(sizes.size(), 1u) << "the exports did not see the other station's work";
}

// A disk that fills up part-way: the import stops naming the row and the operating system's
// words, the rows before it are in, no dump file is left, and the folder opens sound.
TEST(Exchange, AFailurePartWayStopsAtTheRowAndLeavesTheFileSound) {
  Folder f;
  // Creates the empty file through the real file system, so the fault strikes the import and not
  // the creation.
  f.add("programs", {});
  std::string csv = "program_name,file_size\n";
  for (int i = 0; i < 60; ++i) csv += "P" + std::to_string(i) + "," + std::to_string(i) + "\n";
  fakes::FaultFileSystem faulty(platform::real_file_system());
  // The fault lies in faulty alone; f.host still uses the real file system, so records() and
  // verify_file() below read without it.
  faulty.add(fakes::FaultRule::short_write(200).on("BBSPRGMS"));
  data::ThrowingHost host(faulty, f.clock);
  tools::Outcome o;
  {
    data::Station s(host, tools::kStoreOptions, f.dir.path());
    o = tools::import_csv(s, table("programs"), csv);
  }
  ASSERT_EQ(o.status, 1);
  ASSERT_EQ(o.errors.size(), 1u);
  const long reached = o.added + 2;  // the line of the row that was being added
  EXPECT_EQ(o.errors[0].substr(0, o.errors[0].find(':', 6)), "line " + std::to_string(reached))
      << o.errors[0];
  EXPECT_NE(o.errors[0].find(std::to_string(o.added) + " of 60 rows went in before it"), std::string::npos)
      << o.errors[0];
  EXPECT_NE(o.errors[0].find(" (No space left on device); "), std::string::npos) << o.errors[0];
  EXPECT_FALSE(std::filesystem::exists(f.dir / data::kDumpFile));
  EXPECT_GT(o.added, 0);
  const auto recs = f.records("programs");
  // The row in hand may be in the file although the import did not count it, so one record more
  // than added is allowed.
  ASSERT_TRUE(recs.size() == std::size_t(o.added) || recs.size() == std::size_t(o.added) + 1);
  data::VerifyReport v;
  data::verify_file(platform::real_file_system(), f.dir.path(), data::kProgramsFile, v);
  EXPECT_EQ(v.status, data::VerifyReport::Sound);
}

}  // namespace
