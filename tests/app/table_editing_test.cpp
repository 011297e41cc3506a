// Adding, changing and deleting through the form: the forced add on an empty file, where the page
// stands afterwards, a highlighted record deleted by another station, and ACTION after each turn.
#include "tests/app/table_fixture.h"

namespace tables_test {
namespace {

class Editing : public TableTest {};

// ---- the empty file ----

TEST_F(Editing, EmptyFileForcesAnAddAndBackingOutClosesTheTable) {
  p.ACTION = 0;
  for (const app::BrowseTableDef* d : {&app::kUsrLstTable, &app::kUsrEditTable, &app::kProgramsTable}) {
    form_calls.clear();
    const auto def = scripted(*d);
    EXPECT_TRUE(run(def));  // returned without reading a key
    ASSERT_EQ(form_calls.size(), 1u);
    EXPECT_EQ(form_calls[0].action, 1);
    EXPECT_EQ(form_calls[0].last, "");  // a cleared record
    EXPECT_EQ(form_calls[0].pointer, 0);
    EXPECT_EQ(p.ACTION, 0);
  }
  EXPECT_EQ(console.keys_read(), 0);
}

TEST_F(Editing, ForcedAddShowsTheRecordHighlightedOnRowOne) {
  form_adds("Smith", "Jane");
  console.push(key::Esc);
  const auto def = scripted(app::kUsrEditTable);
  EXPECT_TRUE(run(def));
  EXPECT_EQ(rows(console.screens[0])[0], "Smith Jane");
  EXPECT_EQ(bar_row(console.screens[0]), 1);
}

TEST_F(Editing, DeletingTheLastRecordForcesTheAddOnTheNextTurn) {
  add_user("Solo");
  form_deletes();
  form_backs_out();
  console.push(key::Del);
  const auto def = scripted(app::kUsrEditTable);
  EXPECT_TRUE(run(def));
  ASSERT_EQ(form_calls.size(), 2u);
  EXPECT_EQ(form_calls[0].action, 3);
  EXPECT_EQ(form_calls[0].last, "Solo");
  EXPECT_EQ(form_calls[1].action, 1);
}

// ---- where the page stands after the form ----

struct AfterForm {
  const char* name;
  std::vector<int> keys;  // ending with the key that calls the form
  std::function<void(TableTest&)> form;
  std::vector<std::string> firsts;  // the first three rows shown afterwards
  std::string at_bar;               // the row under the bar
  int bar;
  friend void PrintTo(const AfterForm& c, std::ostream* os) { *os << c.name; }
};

class PageAfterForm : public TableTest, public testing::WithParamInterface<AfterForm> {};

TEST_P(PageAfterForm, RebuildsThePage) {
  const AfterForm& c = GetParam();
  add_users(30);
  c.form(*this);
  for (int k : c.keys) console.push(k);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  const auto f = firsts();
  EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 3), c.firsts);
  EXPECT_EQ(bar_row(), c.bar);
  EXPECT_EQ(f[std::size_t(bar_row() - 1)], c.at_bar);
  EXPECT_EQ(p.ACTION, 0);  // put back at the next turn
}

INSTANTIATE_TEST_SUITE_P(Cases, PageAfterForm,
                         testing::Values(AfterForm{"InsOnRowOne",
                                                   {key::Ins},
                                                   [](TableTest& t) { t.form_adds("U05A"); },
                                                   {"U05A", "U06", "U07"},
                                                   "U05A",
                                                   1},
                                         AfterForm{"InsNearTheEndShowsTheLastPage",
                                                   {key::Ins},
                                                   [](TableTest& t) { t.form_adds("U28A"); },
                                                   {"U20", "U21", "U22"},
                                                   "U28A",
                                                   10},
                                         AfterForm{"InsBackedOutChangesNothing",
                                                   {key::Down, key::Ins},
                                                   [](TableTest& t) { t.form_backs_out(); },
                                                   {"U01", "U02", "U03"},
                                                   "U02",
                                                   2},
                                         AfterForm{"EnterChangeMovesTheRecordForward",
                                                   {key::Down, key::Enter},
                                                   [](TableTest& t) { t.form_changes_to("U10X"); },
                                                   {"U10X", "U11", "U12"},
                                                   "U10X",
                                                   1},
                                         AfterForm{"CtrlEnterActsAsEnter",
                                                   {key::Down, key::CtrlEnter},
                                                   [](TableTest& t) { t.form_changes_to("U10X"); },
                                                   {"U10X", "U11", "U12"},
                                                   "U10X",
                                                   1},
                                         AfterForm{"EnterChangeToTheEndShowsTheLastPage",
                                                   {key::Down, key::Enter},
                                                   [](TableTest& t) { t.form_changes_to("U29X"); },
                                                   {"U20", "U21", "U22"},
                                                   "U29X",
                                                   11},
                                         AfterForm{"EnterBackedOutChangesNothing",
                                                   {key::PgDn, key::Down, key::Enter},
                                                   [](TableTest& t) { t.form_backs_out(); },
                                                   {"U13", "U14", "U15"},
                                                   "U14",
                                                   2},
                                         AfterForm{"DelOnTheFirstPageShowsTheNextRecordOnTheRow",
                                                   {key::Down, key::Down, key::Del},
                                                   [](TableTest& t) { t.form_deletes(); },
                                                   {"U01", "U02", "U04"},
                                                   "U04",
                                                   3},
                                         AfterForm{"DelOnTheLastPageMovesThePageBack",
                                                   {key::CtrlPgDn, key::Up, key::Up, key::Del},
                                                   [](TableTest& t) { t.form_deletes(); },
                                                   {"U18", "U19", "U20"},
                                                   "U27",
                                                   10},
                                         AfterForm{"DelBackedOutChangesNothing",
                                                   {key::Down, key::Del},
                                                   [](TableTest& t) { t.form_backs_out(); },
                                                   {"U01", "U02", "U03"},
                                                   "U02",
                                                   2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editing, DelOfTheLastRecordOfAShortFileBlanksItsRow) {
  add_users(3);
  form_deletes();
  console.push({key::End, key::Del});
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(firsts()[2], "");
  EXPECT_EQ(firsts()[1], "U02");
  EXPECT_EQ(bar_row(), 1);  // row 3 is blank now
}

TEST_F(Editing, EnterAndDelGiveTheFormTheStoredRecord) {
  const auto ptr = add_user("Jones", "Ann");
  auto other = other_station();
  console.push(key::Enter);
  console.check([&] {  // another station renames the user while the page shows the old name
    other->GET(other->BBS(), ptr);
    data::bbs::LNAME.set_text(other->BBS().data(), "Jonas");
    other->PUT(other->BBS());
  });
  console.push(key::Enter);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  ASSERT_EQ(form_calls.size(), 2u);
  EXPECT_EQ(form_calls[0].last, "Jones");
  EXPECT_EQ(form_calls[1].last, "Jonas");
  EXPECT_EQ(form_calls[1].pointer, ptr);
}

// ---- another station deletes the highlighted record ----

TEST_F(Editing, EnterOnARecordDeletedElsewhereOpensNoFormAndRebuildsThePage) {
  add_users(30);
  auto other = other_station();
  console.push({key::PgDn, key::Down});
  console.check([&] {
    other->GET(other->BBS(), 14);  // U14, under the bar
    other->DELETE(other->BBS());
  });
  console.push(key::Enter);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_TRUE(form_calls.empty());
  // The page is rebuilt from the key value standing in the record buffer: blank after the last
  // page display, so the page starts again at the top of the file.
  EXPECT_EQ(firsts()[0], "U01");
  EXPECT_EQ(bar_row(), 1);
}

TEST_F(Editing, DelOnARecordDeletedElsewhereDoesNothing) {
  add_users(30);
  auto other = other_station();
  console.push(key::Down);
  console.check([&] {
    other->GET(other->BBS(), 2);
    other->DELETE(other->BBS());
  });
  console.push(key::Del);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_TRUE(form_calls.empty());
  EXPECT_EQ(firsts()[1], "U02");  // the page is a snapshot until it is rebuilt
  EXPECT_EQ(bar_row(), 2);
}

// Down past the last record of a short page, when another station has added a record after it
// meanwhile: the page grows by that record instead of moving its lines up, so every row still
// shows the record that Enter or Del would work on.
TEST_F(Editing, DownOntoARecordAddedElsewhereAfterAShortPage) {
  add_users(3);
  auto other = other_station();
  console.push(key::End);
  console.check([&] {
    data::bbs::LNAME.set_text(other->BBS().data(), "U04");
    other->ADD(other->BBS());
  });
  console.push({key::Down, key::Home, key::Enter});
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(firsts(), (std::vector<std::string>{"U01", "U02", "U03", "U04", "", "", "", "", "", "", "", ""}));
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].last, "U01");
}

// ---- ACTION ----

TEST_F(Editing, ActionIsAsOnEntryOnEveryTurnAndAfterLeaving) {
  add_users(5);
  p.ACTION = 7;
  form_adds("U02A");  // done: 0
  form_backs_out();   // keeps what the table gave it
  console.push({key::Ins, key::Down, key::Enter, key::Esc});
  const auto def = scripted(app::kUsrEditTable);
  EXPECT_TRUE(run(def));
  ASSERT_EQ(form_calls.size(), 2u);
  EXPECT_EQ(form_calls[0].action, 1);
  EXPECT_EQ(form_calls[1].action, 2);
  EXPECT_EQ(p.ACTION, 7);
}

TEST_F(Editing, CtrlEscLeavesAtOnce) {
  add_users(5);
  p.ACTION = 3;
  console.push({key::Down, key::CtrlEsc});
  const auto def = scripted(app::kUsrEditTable);
  EXPECT_TRUE(run(def));
  EXPECT_EQ(p.ACTION, 3);
}

}  // namespace
}  // namespace tables_test

namespace tables_test {
namespace {

// Users with blank names (Ins in the user list adds them) show as blank rows in the users table.
// A page of nothing else is not empty: the bar stays on row 1 and reads keys, instead of
// completing at once on every turn with no key read.
TEST_F(Editing, PageOfBlankNamesStillReadsKeys) {
  add_user("");
  add_user("");
  form_backs_out();
  console.push({key::Down, key::Enter});
  const auto def = scripted(app::kUsrEditTable);
  EXPECT_FALSE(run(def));
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].action, 2);
  EXPECT_EQ(form_calls[0].pointer, 1);
  EXPECT_EQ(console.keys_read(), 2);
}

// Blank names sort first: the bar starts on the first user it can show.
TEST_F(Editing, BlankNamesAboveTheFirstNameArePassedOver) {
  add_user("");
  add_user("Baker");
  console.push(key::Enter);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(bar_row(console.screens[0]), 2);
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].last, "Baker");
}

}  // namespace
}  // namespace tables_test
