// The tables' own keys (F10: the printing tables hand the printout the highlighted record and re-read
// their page after; the users table does not print).
#include "screen/text.h"
#include "tests/app/table_fixture.h"

namespace tables_test {
namespace {

class Printing : public TableTest {};

TEST_F(Printing, F10PrintsTheHighlightedRecordAndRereadsThePage) {
  add_users(20);
  auto other = other_station();
  console.push({key::PgDn, key::Down, key::Down});
  console.check([&] {  // changes made elsewhere show once the page is read again
    other->GET(other->BBS(), 15);
    data::bbs::FNAME.set_text(other->BBS().data(), "Renamed");
    other->PUT(other->BBS());
  });
  console.push(key::F10);
  const auto def = scripted(app::kUsrLstTable);
  run(def);
  ASSERT_EQ(printed, std::vector<std::string>{"U10"});  // page 8-20, the bar on row 3
  EXPECT_EQ(bar_row(), 3);
  EXPECT_EQ(firsts()[0], "U08");
  EXPECT_EQ(rows()[7], "U15 Renamed (000) 000-0000 0");
}

TEST_F(Printing, CatalogueF10) {
  for (const char* n : {"ARC", "LHA", "ZIP"}) add_program(n);
  console.push({key::End, key::F10});
  const auto def = scripted(app::kProgramsTable);
  run(def);
  EXPECT_EQ(printed, std::vector<std::string>{"ZIP"});
  EXPECT_EQ(bar_row(), 3);
}

// Over a page that has become empty the bar completes without reading a key, with F10 still the
// last key: the table then forces the add instead of printing again and again.
TEST_F(Printing, F10OverAPageEmptiedElsewhereDoesNotPrintForEver) {
  add_user("Only");
  auto other = other_station();
  console.check([&] {
    other->GET(other->BBS(), 1);
    other->DELETE(other->BBS());
  });
  console.push(key::F10);
  const auto def = scripted(app::kUsrLstTable);
  EXPECT_TRUE(run(def));  // the forced add is backed out: the table closes
  EXPECT_EQ(printed.size(), 1u);
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].action, 1);
}

TEST_F(Printing, F10InTheUsersTableBeepsAndDoesNothingElse) {
  add_users(3);
  console.push({key::Down, key::F10});
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_TRUE(printed.empty());
  EXPECT_EQ(speaker.count(), 1);
  EXPECT_EQ(bar_row(), 2);
}

// A table's own keys are data: two keys given to the users table each reach their own call with the
// highlighted record in the buffer, and the page is read again after each.
std::vector<std::string> own_calls;
void record_call(app::Program& p, const char* key_name) {
  own_calls.push_back(key_name + (" " + screen::trim_right(data::bbs::LNAME.text(p.station.BBS().data()))));
}

TEST_F(Printing, EachOwnKeyOfATableReachesItsOwnCall) {
  add_users(3);
  own_calls.clear();
  static constexpr app::TableKey kOwn[] = {{key::F(5), [](app::Program& p) { record_call(p, "F5"); }},
                                           {key::F(6), [](app::Program& p) { record_call(p, "F6"); }}};
  auto def = scripted(app::kUsrEditTable);
  def.keys = kOwn;
  console.push({key::F(6), key::Down, key::F(5), key::Down, key::F(6)});
  run(def);
  EXPECT_EQ(own_calls, (std::vector<std::string>{"F6 U01", "F5 U02", "F6 U03"}));
  EXPECT_EQ(bar_row(), 3);
  EXPECT_EQ(speaker.count(), 0);
}

}  // namespace
}  // namespace tables_test
