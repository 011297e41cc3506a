// Damaged and hostile files end in an error code or the halt report: never a crash or a hang.
#include <fstream>
#include <random>

#include "data/verify.h"
#include "tests/data/store_fixture.h"

namespace {

using namespace storetest;
using data::Station;

// Builds a sound programs file, damages chosen or random bytes of it on disk, and runs one fixed
// mix of operations over the result. SetUp leaves the files closed; the tests save copies first
// and put them back before new damage, so the cases do not add up. exercise() reduces a run to one
// number: the open's code, 0 for a run to the end, or -1 for a halt.
std::string numbered(char prefix, int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%d", prefix, n);
  return buf;
}

class DamageTest : public StoreTest {
 protected:
  void SetUp() override {
    auto s = station();
    create_and_share(*s, s->PRG());
    for (int i = 0; i < 400; ++i) {
      set_program(*s, numbered('P', 1000 + i), i % 7);
      s->ADD(s->PRG());
    }
    // The order matters: the slot freed last heads the free chain, so it runs 200, 9, 5, and the
    // looped chain case relies on that.
    for (int n : {5, 9, 200}) {
      s->GET(s->PRG(), n);
      s->DELETE(s->PRG());
    }
    s->CLOSE(s->PRG());
  }
  // Runs a mix of operations; returns the code of the open, or -1 after a halt.
  int exercise() {
    auto s = station();
    auto& f = s->PRG();
    try {
      s->SHARE(f);
      if (s->ERRORCODE() != 0) return s->ERRORCODE();
      for (int k : {data::prg::PROG_KEY, data::prg::FSIZE_KEY}) {
        s->SET(s->key(f, k));
        // The bound of 1000 is well above the 397 live records: a sound walk ends on an error
        // code, and a looping one still ends.
        for (int i = 0; i < 1000 && s->ERRORCODE() == 0; ++i) s->NEXT(f);
        s->SET(s->key(f, k));
        for (int i = 0; i < 1000 && s->ERRORCODE() == 0; ++i) s->PREVIOUS(f);
      }
      s->SET(f);
      for (int i = 0; i < 1000 && s->ERRORCODE() == 0; ++i) s->NEXT(f);
      // Twenty ADDs outnumber the three free slots, so a sound free chain is used up.
      for (int i = 0; i < 20; ++i) {
        set_program(*s, numbered('X', i), i);
        s->ADD(f);
      }
      for (int i = 0; i < 20; ++i) {
        s->GET(f, 3 * i + 1);
        if (s->ERRORCODE() == 0) s->DELETE(f);
      }
      // Codes from operations after the open are not passed on.
      return 0;
    } catch (const data::StoreHalted&) {
      return -1;
    }
  }
};

TEST_F(DamageTest, HostileCountsAndLinksAreCaught) {
  const std::string dat = path("BBSPRGMS.DAT");
  const char* files[] = {"BBSPRGMS.DAT", "BBSPRGMS.K01", "BBSPRGMS.K02"};
  for (const char* name : files) std::filesystem::copy_file(path(name), path(std::string(name) + ".SAV"));
  auto restore = [&] {
    for (const char* name : files)
      std::filesystem::copy_file(path(std::string(name) + ".SAV"), path(name),
                                 std::filesystem::copy_options::overwrite_existing);
    // A log left by the previous run could be replayed over the restored files.
    std::filesystem::remove(path("BBSPRGMS.WAL"));
  };
  using namespace data::format;
  restore();
  forge_header_field(dat, off::slots, 100000);  // more slots than the file holds
  EXPECT_EQ(exercise(), 36);
  restore();
  forge_header_field(dat, off::free_head, 7);  // the free chain starts at a live record
  EXPECT_EQ(exercise(), -1);
  restore();
  // The free chain loops: slot 200 -> 9 -> 200.
  corrupt(dat, kHeaderSize + std::uint64_t(9 - 1) * (kSlotPrefix + data::prg::kRecordLength) + 12,
          std::string("\xC8\0\0\0", 4));
  // ADD takes slot 200, then 9, and is then led back to 200, which is live by now. The byte C8 is
  // 200, stored low byte first.
  EXPECT_EQ(exercise(), -1);
  data::VerifyReport r;
  data::verify_file(platform::real_file_system(), dir.string(), data::kProgramsFile, r);
  EXPECT_EQ(r.status, data::VerifyReport::Damaged);
  restore();
  // A leaf whose next link points back at itself.
  corrupt(path("BBSPRGMS.K01"), kPageSize + 4, std::string("\x01\0\0\0", 4));
  // Page 1 begins one page into the file, so the link value 1 written there names its own page.
  EXPECT_EQ(exercise(), -1);
  data::VerifyReport links;
  data::verify_file(platform::real_file_system(), dir.string(), data::kProgramsFile, links);
  EXPECT_NE(testing::PrintToString(links.lines).find("leaf links"), std::string::npos)
      << testing::PrintToString(links.lines);
  restore();
  EXPECT_EQ(exercise(), 0);
}

TEST_F(DamageTest, RandomByteDamageNeverCrashes) {
  std::mt19937 rng(99);
  const char* files[] = {"BBSPRGMS.DAT", "BBSPRGMS.K01", "BBSPRGMS.K02"};
  for (const char* name : files) std::filesystem::copy_file(path(name), path(std::string(name) + ".SAV"));
  int halted = 0;
  for (int round = 0; round < 60; ++round) {
    for (const char* name : files)
      std::filesystem::copy_file(path(std::string(name) + ".SAV"), path(name),
                                 std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(path("BBSPRGMS.WAL"));
    const std::string victim = path(files[rng() % 3]);
    const auto size = std::filesystem::file_size(victim);
    for (int i = 0; i < 8; ++i) corrupt(victim, rng() % size, std::string(1, char(rng())));
    // A run that ends with an open code or with 0 is accepted too; only halts are counted.
    halted += exercise() == -1;
  }
  EXPECT_GT(halted, 0);
}

}  // namespace
