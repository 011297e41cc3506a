// Paging and scrolling a table: the page in key order, the bar over it, and the page kept full.
#include "tests/app/table_fixture.h"

namespace tables_test {
namespace {

using Rows = std::vector<std::string>;

Rows names(int from, int to, int page) {
  Rows r;
  for (int i = from; i <= to; ++i) r.push_back((i < 10 ? "U0" : "U") + std::to_string(i));
  while (int(r.size()) < page) r.push_back("");
  return r;
}

struct PageCase {
  const char* name;
  int users;
  std::vector<int> keys;
  int first, last;  // users shown from .. to
  int bar;
  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

class Paging : public TableTest, public testing::WithParamInterface<PageCase> {};

// The users table: 12 rows to a page.
TEST_P(Paging, ShowsThePageAndTheBar) {
  const PageCase& c = GetParam();
  add_users(c.users);
  for (int k : c.keys) console.push(k);
  const auto def = scripted(app::kUsrEditTable);
  EXPECT_FALSE(run(def));
  EXPECT_EQ(firsts(), names(c.first, c.last, 12));
  EXPECT_EQ(bar_row(), c.bar);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Paging,
    testing::Values(
        PageCase{"FirstPage", 30, {}, 1, 12, 1},
        // A file shorter than a page.
        PageCase{"ShortDownFromLastRecordGoesToRowOne", 3, {key::Down, key::Down, key::Down}, 1, 3, 1},
        PageCase{"ShortTabFromLastRecordGoesToRowOne", 3, {key::Tab, key::Tab, key::Tab}, 1, 3, 1},
        PageCase{"ShortUpOnRowOne", 3, {key::Up}, 1, 3, 1},
        PageCase{"ShortPgUpPgDn", 3, {key::Down, key::PgDn, key::PgUp}, 1, 3, 2},
        PageCase{"ShortCtrlPgDnGoesToLastRecord", 3, {key::CtrlPgDn}, 1, 3, 3},
        // Whole pages.
        PageCase{"PgDnKeepsTheBarRow", 30, {key::Down, key::PgDn}, 13, 24, 2},
        PageCase{"PgDnShortOfAPageShiftsAndStaysFull", 30, {key::PgDn, key::PgDn}, 19, 30, 1},
        PageCase{"PgDnOnTheLastPageChangesNothing", 30, {key::CtrlPgDn, key::PgDn}, 19, 30, 12},
        PageCase{
            "PgUpNearTheTopShiftsByWhatThereIs", 30, {key::End, key::Down, key::Down, key::PgUp}, 1, 12, 12},
        PageCase{"CtrlPgUpBackToTheFirstPage", 30, {key::PgDn, key::Down, key::CtrlPgUp}, 1, 12, 1},
        // One-line scrolls.
        PageCase{"DownOnTheLastRowScrollsOneLine", 30, {key::End, key::Down}, 2, 13, 12},
        PageCase{"DownAtTheEndOfTheFileDoesNothing", 30, {key::CtrlPgDn, key::Down}, 19, 30, 12},
        PageCase{"UpOnRowOneScrollsBack", 30, {key::PgDn, key::Up}, 12, 23, 1},
        PageCase{"UpAtTheTopDoesNothing", 30, {key::Up}, 1, 12, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// After one-line scrolls both ways the rows on screen are still the entries behind them: Enter on
// a row opens the form on the record that row shows.
TEST_F(Paging, ScrolledRowsStayWithTheirRecords) {
  add_users(30);
  console.push({key::End, key::Down, key::Down, key::Home, key::Up, key::Down, key::Down, key::Enter});
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(firsts(), names(2, 13, 12));
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].action, 2);
  EXPECT_EQ(form_calls[0].last, "U04");
}

}  // namespace
}  // namespace tables_test
