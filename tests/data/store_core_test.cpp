// Reading in order, by record number, and writing, on one station.
#include <map>
#include <random>

#include "data/verify.h"
#include "tests/data/store_fixture.h"

namespace {

using namespace storetest;
using data::Station;

// "#33" for a read that failed with 33.
std::string coded(int code) {
  std::string t = std::to_string(code);
  t.insert(t.begin(), '#');
  return t;
}

class OrderTest : public StoreTest {
 protected:
  std::unique_ptr<Station> s = station();
  data::RecordFile& f = s->BBS();
  data::KeyRef user = s->key(f, data::bbs::USER_KEY);

  void SetUp() override { create_and_share(*s, f); }
  void add(const std::string& last, const std::string& first = "") {
    set_user(*s, last, first);
    s->ADD(f);
    ASSERT_EQ(s->ERRORCODE(), 0);
  }
  void add_abc() {
    add("ADAMS");
    add("BAKER");
    add("CLARK");
  }
  void set_at(const std::string& last, std::int64_t record = -1) {
    set_user(*s, last);
    if (record < 0)
      s->SET(user, user);
    else
      s->SET(user, user, record);
  }
  std::string next() {
    s->NEXT(f);
    return s->ERRORCODE() == 0 ? last_name(*s) : coded(s->ERRORCODE());
  }
  std::string prev() {
    s->PREVIOUS(f);
    return s->ERRORCODE() == 0 ? last_name(*s) : coded(s->ERRORCODE());
  }
};

TEST_F(OrderTest, KeyOrderIgnoresCaseAndPutsBlanksFirstAndEqualNamesInRecordOrder) {
  add("smith", "b");  // 1
  add("Adams");       // 2
  add("SMITH", "B");  // 3: equal to record 1 ignoring case
  add("");            // 4: blank name
  add("AB");          // 5: before ABC
  add("ABC");         // 6
  std::vector<std::int64_t> order;
  s->SET(user);
  for (s->NEXT(f); s->ERRORCODE() == 0; s->NEXT(f)) order.push_back(s->POINTER(f));
  EXPECT_EQ(order, (std::vector<std::int64_t>{4, 5, 6, 2, 1, 3}));
}

TEST_F(OrderTest, NextSetsEofOnTheLastRecordAndThenFindsNothing) {
  add_abc();
  s->SET(user);
  EXPECT_EQ(s->EOF_(f), 0);
  EXPECT_EQ(s->BOF(f), 0);
  EXPECT_EQ(next(), "ADAMS");
  EXPECT_EQ(s->BOF(f), 1);  // nothing before the first
  EXPECT_EQ(next(), "BAKER");
  EXPECT_EQ(s->EOF_(f), 0);
  EXPECT_EQ(next(), "CLARK");
  EXPECT_EQ(s->EOF_(f), 1);
  EXPECT_EQ(s->ERRORCODE(), 0);
  EXPECT_EQ(next(), "#33");
  EXPECT_EQ(last_name(*s), "CLARK");  // buffer unchanged
  EXPECT_EQ(s->POINTER(f), 3);
  EXPECT_EQ(s->EOF_(f), 1);
  EXPECT_EQ(prev(), "BAKER");  // the position stayed at CLARK
}

TEST_F(OrderTest, SetByValueStartsAtTheFirstEntryAtOrAfterIt) {
  add_abc();
  struct Case {
    std::string value;
    std::string next, prev;
    int eof, bof;
  } cases[] = {
      {"BAKER", "BAKER", "BAKER", 0, 0},  // equal: both read it
      {"baker", "BAKER", "BAKER", 0, 0},
      {"B", "BAKER", "ADAMS", 0, 0},  // between: PREVIOUS reads the one before
      {"A", "ADAMS", "#33", 0, 1},    // before every entry
      {"ZZZ", "#33", "CLARK", 1, 0},  // after every entry
  };
  for (const Case& c : cases) {
    set_at(c.value);
    EXPECT_EQ(s->EOF_(f), c.eof) << c.value;
    EXPECT_EQ(s->BOF(f), c.bof) << c.value;
    EXPECT_EQ(next(), c.next) << c.value;
    set_at(c.value);
    EXPECT_EQ(prev(), c.prev) << c.value;
  }
  set_at("ZZZ");
  EXPECT_EQ(next(), "#33");
  EXPECT_EQ(s->EOF_(f), 1);
}

TEST_F(OrderTest, SetWithRecordNumberReturnsToThatRecordAmongEqualValues) {
  add("SAME");  // 1
  add("SAME");  // 2
  add("SAME");  // 3
  add("ZED");   // 4
  set_at("SAME", 2);
  s->NEXT(f);
  EXPECT_EQ(s->POINTER(f), 2);
  set_at("SAME", 2);
  s->PREVIOUS(f);
  EXPECT_EQ(s->POINTER(f), 2);
  set_at("SAME", 0);  // first of the equal ones; PREVIOUS reads the one before (none)
  s->NEXT(f);
  EXPECT_EQ(s->POINTER(f), 1);
  set_at("SAME", 0);
  s->PREVIOUS(f);
  EXPECT_EQ(s->ERRORCODE(), 33);
  set_at("SAME", 9);  // after every SAME: starts at ZED
  s->NEXT(f);
  EXPECT_EQ(s->POINTER(f), 4);
  set_at("SAME", 9);
  s->PREVIOUS(f);
  EXPECT_EQ(s->POINTER(f), 3);
}

TEST_F(OrderTest, SkipMovesWithoutReadingAndBackOneRereadsTheLastRecord) {
  add_abc();
  add("DAVIS");
  s->SET(user);
  EXPECT_EQ(next(), "ADAMS");
  EXPECT_EQ(next(), "BAKER");
  s->SKIP(f, -1);
  EXPECT_EQ(last_name(*s), "BAKER");  // nothing read
  EXPECT_EQ(next(), "BAKER");
  s->SKIP(f, 1);  // over CLARK
  EXPECT_EQ(next(), "DAVIS");
  // From the first record, back one: NEXT reads the first again (a table's first page).
  s->SET(user);
  EXPECT_EQ(next(), "ADAMS");
  s->SKIP(f, -1);
  EXPECT_EQ(s->BOF(f), 1);
  EXPECT_EQ(next(), "ADAMS");
  // A long skip stops at the last record as if it had been read.
  s->SET(user);
  s->SKIP(f, 10);
  EXPECT_EQ(s->EOF_(f), 1);
  EXPECT_EQ(prev(), "CLARK");
  s->SKIP(f, -10);
  EXPECT_EQ(s->BOF(f), 1);
  EXPECT_EQ(next(), "BAKER");
}

TEST_F(OrderTest, RecordNumberOrderPassesOverDeletedRecords) {
  add_abc();
  s->GET(f, 2);
  s->DELETE(f);
  ASSERT_EQ(s->ERRORCODE(), 0);
  s->SET(f);
  EXPECT_EQ(next(), "ADAMS");
  EXPECT_EQ(next(), "CLARK");
  EXPECT_EQ(s->EOF_(f), 1);
  s->SET(f);
  EXPECT_EQ(prev(), "CLARK");
  EXPECT_EQ(prev(), "ADAMS");
  EXPECT_EQ(s->BOF(f), 1);
}

TEST_F(OrderTest, EmptyFileSetsBothFlagsAndNoOrderGives33) {
  s->NEXT(f);
  EXPECT_EQ(s->ERRORCODE(), 33);  // no order chosen
  s->SET(user);
  EXPECT_EQ(s->EOF_(f), 1);
  EXPECT_EQ(s->BOF(f), 1);
  EXPECT_EQ(next(), "#33");
  EXPECT_EQ(prev(), "#33");
  s->CLOSE(f);
  EXPECT_EQ(s->EOF_(f), 1);
  EXPECT_EQ(s->BOF(f), 1);
  s->NEXT(f);
  EXPECT_EQ(s->ERRORCODE(), 33);
}

TEST_F(OrderTest, GetOfNothingLeavesNoCurrentRecord) {
  add_abc();
  s->GET(f, 2);
  s->DELETE(f);
  for (std::int64_t n : {0, -1, 2, 4, 1000}) {
    s->GET(f, 1);
    ASSERT_EQ(s->POINTER(f), 1);
    s->GET(f, n);
    EXPECT_EQ(s->ERRORCODE(), 35) << n;
    EXPECT_EQ(s->POINTER(f), 0) << n;
    EXPECT_EQ(last_name(*s), "ADAMS") << n;  // buffer unchanged
  }
  s->PUT(f);
  EXPECT_EQ(s->ERRORCODE(), 33);
  s->DELETE(f);
  EXPECT_EQ(s->ERRORCODE(), 33);
}

TEST_F(OrderTest, AddAfterDeleteReusesTheMostRecentlyFreedNumber) {
  for (int i = 0; i < 9; ++i) add(std::string(1, char('A' + i)));
  s->GET(f, 3);
  s->DELETE(f);
  s->GET(f, 7);
  s->DELETE(f);
  add("NEW");
  EXPECT_EQ(s->POINTER(f), 7);
  add("NEWER");
  EXPECT_EQ(s->POINTER(f), 3);
  add("NEWEST");
  EXPECT_EQ(s->POINTER(f), 10);
}

TEST_F(OrderTest, PutMovesTheKeyEntryAndKeepsTheOrderPosition) {
  add_abc();
  s->SET(user);
  EXPECT_EQ(next(), "ADAMS");
  data::bbs::LNAME.set_text(f.data(), "ZULU");
  s->PUT(f);
  ASSERT_EQ(s->ERRORCODE(), 0);
  EXPECT_EQ(s->POINTER(f), 1);
  EXPECT_EQ(next(), "BAKER");
  EXPECT_EQ(users_forward(*s), (std::vector<std::string>{"BAKER", "CLARK", "ZULU"}));
  s->GET(f, 1);
  EXPECT_EQ(last_name(*s), "ZULU");
}

class ProgramsTest : public StoreTest {
 protected:
  std::unique_ptr<Station> s = station();
  data::RecordFile& f = s->PRG();
  data::KeyRef name = s->key(f, data::prg::PROG_KEY);
  void SetUp() override { create_and_share(*s, f); }
};

TEST_F(ProgramsTest, DuplicateProgramNamesAreRefusedInAnyCase) {
  set_program(*s, "PKZIP.EXE", 100);
  s->ADD(f);
  ASSERT_EQ(s->ERRORCODE(), 0);
  set_program(*s, "arc.exe", 100);  // same size: allowed
  s->ADD(f);
  ASSERT_EQ(s->ERRORCODE(), 0);
  ASSERT_EQ(s->POINTER(f), 2);
  set_program(*s, "pkZip.exe", 5);
  EXPECT_EQ(s->DUPLICATE(name), 1);
  s->ADD(f);
  EXPECT_EQ(s->ERRORCODE(), 40);
  EXPECT_EQ(s->POINTER(f), 2);  // still the previous current record
  // A PUT that would make a duplicate writes nothing.
  s->GET(f, 2);
  EXPECT_EQ(s->DUPLICATE(name), 0);  // a record is no duplicate of itself
  data::prg::PROGNAME.set_text(f.data(), "PKZIP.exe");
  s->PUT(f);
  EXPECT_EQ(s->ERRORCODE(), 40);
  s->GET(f, 2);
  EXPECT_EQ(program_name(*s), "arc.exe");
  data::VerifyReport r;
  data::verify_file(platform::real_file_system(), dir.string(), data::kProgramsFile, r);
  EXPECT_EQ(r.status, data::VerifyReport::Sound);
}

// Many additions and deletions in random order split and merge the pages; the checker and a
// model of the key order agree after every phase.
TEST_F(ProgramsTest, ManyRecordsSplitAndMergePagesSoundly) {
  std::mt19937 rng(7);
  std::map<std::string, std::int64_t> model;  // name -> record number
  auto check = [&] {
    data::VerifyReport r;
    data::verify_file(platform::real_file_system(), dir.string(), data::kProgramsFile, r);
    ASSERT_EQ(r.status, data::VerifyReport::Sound) << testing::PrintToString(r.lines);
    std::vector<std::string> got;
    s->SET(name);
    for (s->NEXT(f); s->ERRORCODE() == 0; s->NEXT(f)) got.push_back(program_name(*s));
    std::vector<std::string> want;
    for (auto& [k, v] : model) want.push_back(k);
    ASSERT_EQ(got, want);
  };
  auto add_random = [&] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "P%07u", unsigned(rng() % 10000000));
    set_program(*s, buf, rng() % 1000);
    s->ADD(f);
    if (s->ERRORCODE() == 0)
      model[buf] = s->POINTER(f);
    else
      ASSERT_EQ(s->ERRORCODE(), 40);
  };
  auto delete_random = [&] {
    auto it = model.begin();
    std::advance(it, long(rng() % model.size()));
    s->GET(f, it->second);
    s->DELETE(f);
    ASSERT_EQ(s->ERRORCODE(), 0);
    model.erase(it);
  };
  for (int i = 0; i < 6000; ++i) add_random();
  check();
  // A random mix at a steady size moves entries between pages of every level.
  for (int i = 0; i < 6000; ++i) (rng() % 2) ? add_random() : delete_random();
  check();
  // Down to a few records, pages merge up to the root; additions then reuse the freed pages.
  while (model.size() > 5) delete_random();
  check();
  for (int i = 0; i < 2000; ++i) add_random();
  check();
  while (!model.empty()) delete_random();
  check();
  for (int i = 0; i < 3000; ++i) add_random();
  // BUILD bulk-loads the same order.
  s->CLOSE(f);
  s->BUILD(f);
  s->CLOSE(f);
  s->SHARE(f);
  check();
}

}  // namespace
