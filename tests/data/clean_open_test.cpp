// The first station to open a file replays the log only from the last point that is durable in
// place: nothing after a clean close, the tail after a station that stopped without closing.
#include "tests/data/store_fixture.h"
#include "tests/fakes/fault_fs.h"

namespace {

using namespace storetest;
using data::Station;
using fakes::Call;

class CleanOpenTest : public StoreTest {
 protected:
  // A users file with a log of a few hundred records; the station is left open.
  std::unique_ptr<Station> filled(int records) {
    auto s = station();
    create_and_share(*s, s->BBS());
    for (int i = 0; i < records; ++i) {
      set_user(*s, "NAME" + std::to_string(i));
      s->ADD(s->BBS());
    }
    return s;
  }
  // Writes made by the first SHARE of the folder, and that the file reads whole afterwards.
  long writes_of_first_open(std::size_t expect_records) {
    fakes::FaultFileSystem counting(platform::real_file_system());
    data::ThrowingHost counting_host(counting, clock);
    Station s(counting_host, {}, dir.string());
    s.SHARE(s.BBS());
    EXPECT_EQ(s.ERRORCODE(), 0);
    const long writes = counting.calls(Call::Write) + counting.calls(Call::Truncate);
    EXPECT_EQ(users_forward(s).size(), expect_records);
    return writes;
  }
  long log_size() { return long(std::filesystem::file_size(path("BBSUSERS.WAL"))); }
};

TEST_F(CleanOpenTest, FirstOpenAfterACleanCloseReplaysNothing) {
  auto s = filled(300);
  s->CLOSE(s->BBS());
  s.reset();
  const long log = log_size();
  EXPECT_GT(log, 300 * 190);  // the log still holds every record
  EXPECT_EQ(writes_of_first_open(300), 0);
  EXPECT_EQ(log_size(), log);
}

TEST_F(CleanOpenTest, OnlyWhatFollowsTheLastCleanCloseIsReplayed) {
  {
    auto s = filled(300);
    s->CLOSE(s->BBS());
  }
  {
    // Reopened, three more records, then the station stops without closing.
    auto s = station();
    s->SHARE(s->BBS());
    for (int i = 0; i < 3; ++i) {
      set_user(*s, "LATE" + std::to_string(i));
      s->ADD(s->BBS());
    }
  }
  // Three records, each a slot, a leaf and the data header (with a split now and then): far fewer
  // than the 300 before the close would take.
  const long writes = writes_of_first_open(303);
  EXPECT_GE(writes, 3 * 3);
  EXPECT_LE(writes, 3 * 8);
}

TEST_F(CleanOpenTest, AStationThatStoppedWithoutClosingIsReplayedWhole) {
  filled(50).reset();
  EXPECT_GE(writes_of_first_open(50), 50 * 3);
}

TEST_F(CleanOpenTest, OnlyTheLastStationToCloseMarksTheFile) {
  // (A station that wrote nothing leaves the files untouched, a refused start among them.)
  auto a = filled(20);
  auto b = station();
  b->SHARE(b->BBS());
  set_user(*b, "LAST");
  b->ADD(b->BBS());
  a->CLOSE(a->BBS());
  const auto marked = [&] {
    std::ifstream in(path("BBSUSERS.DAT"), std::ios::binary);
    std::uint8_t h[data::format::kHeaderSize];
    in.read(reinterpret_cast<char*>(h), sizeof h);
    return data::format::get64(h + data::format::off::durable_seq);
  };
  EXPECT_EQ(marked(), 0u);
  b->CLOSE(b->BBS());
  EXPECT_EQ(marked(), 22u);  // 21 records, then the key's entry count made exact
}

}  // namespace
