// A commit logs the slots and the header whole and, of a key page, only the bytes that changed.
#include "tests/data/store_fixture.h"

namespace {

using namespace storetest;
namespace fmt = data::format;

std::uint64_t log_end(const std::string& dat) {
  std::ifstream in(dat, std::ios::binary);
  std::uint8_t h[fmt::kHeaderSize];
  in.read(reinterpret_cast<char*>(h), sizeof h);
  return fmt::get64(h + fmt::off::log_end);
}

TEST_F(StoreTest, AnAddLogsTheChangedBytesOfItsKeyPages) {
  auto s = station();
  create_and_share(*s, s->PRG());
  for (int i = 0; i < 20; ++i) {
    set_program(*s, "P" + std::to_string(100 + i), i);
    s->ADD(s->PRG());
  }
  const std::uint64_t before = log_end(path("BBSPRGMS.DAT"));
  set_program(*s, "P1055", 7);  // lands between entries of both keys' one leaf
  s->ADD(s->PRG());
  ASSERT_EQ(s->ERRORCODE(), 0);
  const std::uint64_t grew = log_end(path("BBSPRGMS.DAT")) - before;
  const std::uint64_t whole = fmt::kLogRecordHead + 8 + fmt::kLogEntryHead + fmt::kHeaderSize +
                              fmt::kLogEntryHead + fmt::kSlotPrefix + data::prg::kRecordLength;
  // Two leaves and two header pages changed in part: far less than one page each.
  EXPECT_GT(grew, whole);
  EXPECT_LT(grew, whole + 4 * fmt::kLogEntryHead + fmt::kPageSize);
  // And the file reads back whole after a replay of the log from its start.
  s.reset();
  auto r = station();
  r->SHARE(r->PRG());
  EXPECT_EQ(r->ERRORCODE(), 0);
  int n = 0;
  r->SET(r->key(r->PRG(), data::prg::PROG_KEY));
  for (r->NEXT(r->PRG()); r->ERRORCODE() == 0; r->NEXT(r->PRG())) ++n;
  EXPECT_EQ(n, 21);
}

TEST_F(StoreTest, AHeaderNamingALogEndFarPastTheLogStartsTheLogAfresh) {
  {
    auto s = station();
    create_and_share(*s, s->PRG());
  }
  // Its high half: a log end some 500 GB away, under a checksum made right again.
  forge_header_field(path("BBSPRGMS.DAT"), fmt::off::log_end + 4, 0x74);
  {
    auto s = station();
    s->SHARE(s->PRG());
    ASSERT_EQ(s->ERRORCODE(), 0);
    for (int i = 0; i < 3; ++i) set_program(*s, "P" + std::to_string(i), i), s->ADD(s->PRG());
    ASSERT_EQ(s->ERRORCODE(), 0);
  }
  EXPECT_LT(std::filesystem::file_size(path("BBSPRGMS.WAL")), fmt::kLogRegion);
  EXPECT_LT(log_end(path("BBSPRGMS.DAT")), fmt::kLogRegion);
  auto r = station();
  r->SHARE(r->PRG());
  std::vector<std::string> names;
  r->SET(r->key(r->PRG(), data::prg::PROG_KEY));
  for (r->NEXT(r->PRG()); r->ERRORCODE() == 0; r->NEXT(r->PRG())) names.push_back(program_name(*r));
  EXPECT_EQ(names, (std::vector<std::string>{"P0", "P1", "P2"}));
}

}  // namespace
