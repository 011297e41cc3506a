// The update-form protocol through the user forms, two stations over real files: saving, the
// collision check against the other station, waiting for its hold, delete confirmation, leaving
// without saving, and the STOP box after an unexpected store error.
#include <gtest/gtest.h>

#include <vector>

#include "tests/app/form_fixture.h"
#include "tests/fakes/fault_fs.h"

namespace {

namespace key = platform::key;
using namespace forms_test;
using screen::centred;

constexpr auto kUsers = &data::Station::BBS;

// Station a runs the form and b acts as the other station. Keys and checks are queued on the
// console first; USER_UPD then consumes them in order, so a check sees the screen as the keys
// before it left it.
class UserFormTest : public FormTest {
 protected:
  data::RecordFile& users(TestStation& s) { return s.store().BBS(); }

  // The other station rewrites one field of the record.
  void other_station_sets(std::int64_t record, const data::Field& fld, const std::string& value) {
    // Works through b's own buffer, so a keeps the older copy it read. Call it after prepare():
    // earlier, a would read the new value and there would be no collision to find.
    data::Station& st = b->store();
    st.GET(st.BBS(), record);
    fld.set_text(st.BBS().data(), value);
    st.PUT(st.BBS());
    ASSERT_EQ(st.ERRORCODE(), 0);
  }
  std::string shown(int row, int col, int len) {
    // Row and column count from 1 inside the form, hence the two subtractions: shown(10, 18, 20)
    // reads 20 cells from screen row kUserTop + 9, column kUserLeft + 17.
    return a->row(kUserTop + row - 1, kUserLeft + col - 1, len);
  }
};

TEST_F(UserFormTest, ChangeIsSavedWithTheTextOfTheFieldCtrlEnterInterrupted) {
  const auto n = add_user(*b, "SMITH", "MARY", "BOSTON");
  // The last argument is the ACTION the form starts with: 2 changes the record, 3 deletes it. The
  // form sets it to 0 when it ends as done.
  prepare(*a, users(*a), n, 2);
  a->console.check([&] {
    EXPECT_EQ(user_message(), centred("Record will be Changed", 30));
    EXPECT_EQ(cursor_in(kUserTop, kUserLeft), std::make_pair(6, 18));
  });
  a->console.type("JOHN");
  a->console.push({key::Enter, key::Enter, key::Enter, key::Enter});  // on to the city
  // Typing replaces characters in place: NEW over the first three letters of BOSTON leaves TON
  // standing. No Enter follows, so the save has to pick up the unfinished field itself.
  a->console.type("NEW");                                             // NEWTON, still in the field
  a->console.push(key::CtrlEnter);
  app::USER_UPD(a->program);

  EXPECT_EQ(a->program.ACTION, 0);
  // An empty queue proves that the check ran too; one never reached would leave its expectations
  // untested without failing.
  EXPECT_TRUE(a->console.empty());
  EXPECT_EQ(stored(kUsers, n, bbs::FNAME), "JOHN");
  EXPECT_EQ(stored(kUsers, n, bbs::CITY), "NEWTON");
  EXPECT_EQ(stored(kUsers, n, bbs::LNAME), "SMITH");
  EXPECT_EQ(a->store().POINTER(users(*a)), n);
  EXPECT_EQ(count(kUsers), 1);
  EXPECT_EQ(a->speaker.count(), 0);
  // No hold survives the form.
  b->store().GET(users(*b), n);
  b->store().PUT(users(*b));
  EXPECT_EQ(b->store().ERRORCODE(), 0);
}

TEST_F(UserFormTest, ChangeAfterAnotherStationChangedItShowsTheStoredRecordThenSaves) {
  const auto n = add_user(*b, "SMITH", "MARY", "BOSTON");
  prepare(*a, users(*a), n, 2);
  other_station_sets(n, bbs::CITY, "DENVER");
  a->console.type("JOHN");
  a->console.push(key::CtrlEnter);
  // Runs after the refused save and before any further key. The stored first name is still MARY,
  // so the collision wrote nothing, and the form has reloaded b's version in place of JOHN.
  a->console.check([&] {
    EXPECT_EQ(user_message(), centred("CHANGED BY ANOTHER STATION", 30));
    EXPECT_EQ(a->speaker.count(), 1);
    EXPECT_EQ(shown(6, 18, 20), "MARY                ");  // the edit is dropped
    EXPECT_EQ(shown(10, 18, 20), "DENVER              ");
    EXPECT_EQ(cursor_in(kUserTop, kUserLeft), std::make_pair(6, 18));
    EXPECT_EQ(stored(kUsers, n, bbs::FNAME), "MARY");
  });
  a->console.type("JOAN");
  a->console.push(key::CtrlEnter);
  app::USER_UPD(a->program);

  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_TRUE(a->console.empty());
  EXPECT_EQ(stored(kUsers, n, bbs::FNAME), "JOAN");
  EXPECT_EQ(stored(kUsers, n, bbs::CITY), "DENVER");
  // Still one beep: the second save compares against the reloaded record, not the copy from the
  // start of the form, and so finds no collision.
  EXPECT_EQ(a->speaker.count(), 1);
}

TEST_F(UserFormTest, ChangeAfterAnotherStationDeletedItAddsItBack) {
  add_user(*b, "ADAMS", "ANN");
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 2);
  b->store().GET(users(*b), n);
  b->store().DELETE(users(*b));
  ASSERT_EQ(b->store().ERRORCODE(), 0);
  a->console.type("JOHN");
  a->console.push(key::CtrlEnter);
  app::USER_UPD(a->program);

  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kUsers), 2);
  EXPECT_EQ(a->store().POINTER(users(*a)), n);  // the freed number comes back
  EXPECT_EQ(stored(kUsers, n, bbs::FNAME), "JOHN");
  EXPECT_EQ(stored(kUsers, n, bbs::LNAME), "SMITH");
  EXPECT_EQ(a->speaker.count(), 0);
}

TEST_F(UserFormTest, SaveWaitsForTheOtherStationsHoldAndTakesItAfter120Seconds) {
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 2);
  // HOLD comes first and the GET after it takes the record; a plain GET would leave nothing for
  // the form to wait for.
  b->store().HOLD(users(*b));
  b->store().GET(users(*b), n);
  ASSERT_EQ(b->store().ERRORCODE(), 0);
  const auto t0 = now_ms();
  a->console.type("JOHN");
  a->console.push(key::CtrlEnter);
  app::USER_UPD(a->program);

  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_GE(now_ms() - t0, 120'000);
  // The held record is looked at between sleeps, so it can be taken a little past 120 seconds; the
  // bound leaves 5 seconds for that.
  EXPECT_LT(now_ms() - t0, 125'000);
  EXPECT_EQ(stored(kUsers, n, bbs::FNAME), "JOHN");
  // The other station's hold was broken: it can no longer write what it read.
  b->store().PUT(users(*b));
  EXPECT_EQ(b->store().ERRORCODE(), 33);
}

TEST_F(UserFormTest, CtrlBreakWhileWaitingForAHoldShowsTheStopBoxAndWaitingGoesOn) {
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 2);
  b->store().HOLD(users(*b));
  b->store().GET(users(*b), n);
  bool pressed = false;
  clock_.on_sleep = [&] {  // the store sleeps between looks at the held record
    // The assignment sets the flag and passes true in one go. The flag limits the press to the
    // first pause; without it each later pause would press Ctrl-Break again.
    if (!pressed) a->console.set_ctrl_break(pressed = true);
  };
  a->console.push(key::CtrlEnter);
  a->console.check([&] {
    EXPECT_TRUE(pressed);
    EXPECT_EQ(a->row(13, 18, 46), centred("Ctrl-Break", 46));
    // The box came up before the hold could be broken, so it interrupted the wait. Together with
    // the 120 seconds checked at the end, this shows that Enter on the box resumes waiting.
    EXPECT_LT(now_ms(), 120'000);
  });
  a->console.push(key::Enter);
  app::USER_UPD(a->program);

  EXPECT_TRUE(a->console.empty());
  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_GE(now_ms(), 120'000);
}

TEST_F(UserFormTest, EnterOnTheStopBoxDuringAHoldWaitPutsTheScreenBackAtOnce) {
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 2);
  b->store().HOLD(users(*b));
  b->store().GET(users(*b), n);
  platform::Video shown, before;  // shown: what the terminal was last sent
  // Copies the screen at each flush, so a screen put back in memory but never sent to the terminal
  // would fail the comparison.
  a->console.on_flush = [&](const platform::Video& v) { shown = v; };
  int sleeps = 0;
  bool compared = false;
  clock_.on_sleep = [&] {  // the store pauses between looks at the held record
    if (++sleeps == 1) {
      // The waiting screen is recorded before Ctrl-Break is pressed; this order keeps the box out
      // of the copy.
      before = shown;
      a->console.set_ctrl_break(true);
    } else if (!compared && a->console.empty()) {  // the first pause after Enter
      // Getting here takes an empty queue, which means Ctrl-Enter, the check and the Enter that
      // closes the box are all consumed. The flag keeps later pauses from comparing again.
      compared = true;
      EXPECT_LT(now_ms(), 120'000);
      EXPECT_TRUE(shown.cells() == before.cells()) << shown.text(13);
      EXPECT_EQ(shown.cursor, before.cursor);
    }
  };
  a->console.push(key::CtrlEnter);
  a->console.check([&] { EXPECT_EQ(shown.text(13, 18, 46), centred("Ctrl-Break", 46)); });
  a->console.push(key::Enter);
  app::USER_UPD(a->program);

  EXPECT_TRUE(compared);
  EXPECT_EQ(before.text(13).find("Ctrl-Break"), std::string::npos);
  EXPECT_EQ(a->program.ACTION, 0);
}

// The delete field: Enter or Ctrl-Enter deletes, Esc leaves with ACTION 3, Up comes back to it,
// other keys beep.
struct DeleteCase {
  const char* name;
  std::vector<int> keys;
  int action;
  bool deleted;
  // One beep for each refused key: 'x', F1 and Del in the last case make 3, and the Enter after
  // them still deletes.
  int beeps;
};

class UserDeleteTest : public UserFormTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(UserDeleteTest, DeleteField) {
  const DeleteCase& c = GetParam();
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 3);
  a->console.check([&] {
    EXPECT_EQ(user_message(), "     Press Enter to Delete    ");
    EXPECT_FALSE(a->video().cursor.visible);
  });
  for (int k : c.keys) a->console.push(k);
  app::USER_UPD(a->program);

  EXPECT_TRUE(a->console.empty());
  EXPECT_EQ(a->program.ACTION, c.action);
  EXPECT_EQ(count(kUsers), c.deleted ? 0 : 1);
  EXPECT_EQ(a->speaker.count(), c.beeps);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UserDeleteTest,
    testing::Values(DeleteCase{"Enter", {key::Enter}, 0, true, 0},
                    DeleteCase{"CtrlEnter", {key::CtrlEnter}, 0, true, 0},
                    DeleteCase{"Esc", {key::Esc}, 3, false, 0},
                    DeleteCase{"CtrlEsc", {key::CtrlEsc}, 3, false, 0},
                    DeleteCase{"UpThenEnter", {key::Up, key::Enter}, 0, true, 0},
                    DeleteCase{"OtherKeysBeep", {'x', key::F1, key::Del, key::Enter}, 0, true, 3}),
    [](const testing::TestParamInfo<DeleteCase>& i) { return std::string(i.param.name); });

TEST_F(UserFormTest, DeleteAfterAnotherStationChangedItShowsTheStoredRecordFirst) {
  const auto n = add_user(*b, "SMITH", "MARY", "BOSTON");
  prepare(*a, users(*a), n, 3);
  other_station_sets(n, bbs::CITY, "DENVER");
  a->console.push(key::Enter);
  a->console.check([&] {
    EXPECT_EQ(user_message(), centred("CHANGED BY ANOTHER STATION", 30));
    EXPECT_EQ(shown(10, 18, 20), "DENVER              ");
    EXPECT_EQ(cursor_in(kUserTop, kUserLeft), std::make_pair(6, 18));
    EXPECT_EQ(count(kUsers), 1);
  });
  // The collision moved the cursor from the delete field to the first data field, where Enter
  // moves on one field in the change tests. Ctrl-Enter saves from there, which with ACTION 3 still
  // means deleting.
  a->console.push(key::CtrlEnter);  // the record as it now stands is deleted
  app::USER_UPD(a->program);
  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kUsers), 0);
}

TEST_F(UserFormTest, DeleteOfARecordAnotherStationDeletedEndsAsDoneWithoutABox) {
  add_user(*b, "ADAMS", "ANN");
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 3);
  b->store().GET(users(*b), n);
  b->store().DELETE(users(*b));
  a->console.push(key::Enter);
  app::USER_UPD(a->program);

  EXPECT_TRUE(a->console.empty());  // no STOP box waited for a key
  // The record is already gone, which is what was asked for, so its absence counts neither as a
  // collision nor as an error. The one left is ADAMS.
  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kUsers), 1);
  EXPECT_EQ(a->speaker.count(), 0);
}

// Leaving without saving keeps ACTION and the stored record; the keys show how far back Esc goes.
struct LeaveCase {
  const char* name;
  std::vector<int> keys;
};

class UserLeaveTest : public UserFormTest, public testing::WithParamInterface<LeaveCase> {};

TEST_P(UserLeaveTest, NothingIsSaved) {
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 2);
  for (int k : GetParam().keys) a->console.push(k);
  app::USER_UPD(a->program);

  EXPECT_TRUE(a->console.empty());
  EXPECT_EQ(a->program.ACTION, 2);
  EXPECT_EQ(stored(kUsers, n, bbs::FNAME), "MARY");
  EXPECT_EQ(stored(kUsers, n, bbs::LNAME), "SMITH");
}

// In the second case two Enters reach the third field, two Escs return to the first, and the third
// Esc leaves. In the third case one Esc is enough after two Ups. Ctrl-Esc leaves from the second
// field at once and drops the letters typed in both.
INSTANTIATE_TEST_SUITE_P(
    Keys, UserLeaveTest,
    testing::Values(LeaveCase{"EscInFirstDataField", {key::Esc}},
                    LeaveCase{"EscInALaterFieldGoesBackOneField",
                              {key::Enter, key::Enter, key::Esc, key::Esc, key::Esc}},
                    LeaveCase{"UpInFirstDataFieldStaysInTheForm", {key::Up, key::Up, key::Esc}},
                    LeaveCase{"CtrlEscWithEditsTyped", {'J', 'O', key::Enter, 'X', key::CtrlEsc}}),
    [](const testing::TestParamInfo<LeaveCase>& i) { return std::string(i.param.name); });

TEST_F(UserFormTest, UpInFirstDataFieldComesBackToIt) {
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 2);
  a->console.push(key::Up);
  a->console.check([&] { EXPECT_EQ(cursor_in(kUserTop, kUserLeft), std::make_pair(6, 18)); });
  a->console.push(key::Esc);
  app::USER_UPD(a->program);
  EXPECT_EQ(a->program.ACTION, 2);
}

TEST_F(UserFormTest, AddStoresTheNewUserEvenWithAnotherOfTheSameName) {
  add_user(*b, "ZED", "ANNE");
  prepare_add(*a, users(*a));
  a->console.check([&] { EXPECT_EQ(user_message(), "     Record will be Added     "); });
  a->console.type("anne");
  a->console.push(key::Enter);
  a->console.type("  zed");  // upper case, left-justified
  a->console.push(key::CtrlEnter);
  app::USER_UPD(a->program);

  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kUsers), 2);
  const auto n = a->store().POINTER(users(*a));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(stored(kUsers, n, bbs::LNAME), "ZED");
  EXPECT_EQ(stored(kUsers, n, bbs::FNAME), "ANNE");
  EXPECT_EQ(text(users(*a), bbs::LNAME), "ZED");  // the buffer holds the record as written
}

TEST_F(UserFormTest, UnexpectedStoreErrorShowsTheStopBoxWith32CharactersThenEndsAsDone) {
  const auto n = add_user(*b, "SMITH", "MARY");
  fakes::FaultFileSystem read_only(platform::real_file_system());  // the files open read-only
  read_only.refuse_writing();
  // The file system must outlive the station that works through it; declared earlier, it is
  // destroyed later.
  auto c = station(read_only);
  c->store().SHARE(c->store().BBS());
  // Sharing reports 67 but leaves the file readable, so prepare() can still load the record and
  // the STOP box comes only at the save.
  ASSERT_EQ(c->store().ERRORCODE(), 67);
  prepare(*c, c->store().BBS(), n, 2);
  c->console.push(key::CtrlEnter);
  // The message is cut after 32 characters, not counting the quotes: the text up to and including
  // the space after "Changing" takes 30, which leaves two.
  c->console.check([&] { EXPECT_EQ(c->row(13, 18, 46), centred("'Error: ACCESS DENIED Changing BB'", 46)); });
  c->console.push(key::Enter);
  app::USER_UPD(c->program);

  EXPECT_TRUE(c->console.empty());
  EXPECT_EQ(c->program.ACTION, 0);
}

// USERLST_UPD: no fields of its own, so an add or a change is saved without reading a key.
TEST_F(UserFormTest, ListFormAddsTheBufferAtOnce) {
  prepare_add(*a, users(*a));
  app::USERLST_UPD(a->program);
  EXPECT_EQ(a->console.keys_read, 0);
  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kUsers), 1);
  // The buffer for an add starts out blank and the form has no field to fill it, so a record with
  // an empty last name is stored.
  EXPECT_EQ(stored(kUsers, a->store().POINTER(users(*a)), bbs::LNAME), "");
}

TEST_F(UserFormTest, ListFormRewritesTheRecordAtOnce) {
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 2);
  app::USERLST_UPD(a->program);
  EXPECT_EQ(a->console.keys_read, 0);
  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(stored(kUsers, n, bbs::FNAME), "MARY");
}

TEST_F(UserFormTest, ListFormAfterAnotherStationChangedItWritesTheStoredRecordBack) {
  const auto n = add_user(*b, "SMITH", "MARY", "BOSTON");
  prepare(*a, users(*a), n, 2);
  other_station_sets(n, bbs::CITY, "DENVER");
  app::USERLST_UPD(a->program);
  EXPECT_EQ(a->console.keys_read, 0);
  EXPECT_EQ(a->program.ACTION, 0);
  // One beep for one collision: the first save finds b's change and reloads the record, and the
  // form, with no fields to stop in, saves again at once. Writing back the reloaded buffer keeps
  // DENVER; the old copy would restore BOSTON.
  EXPECT_EQ(a->speaker.count(), 1);
  EXPECT_EQ(stored(kUsers, n, bbs::CITY), "DENVER");
}

TEST_F(UserFormTest, ListFormDeleteAfterAnotherStationChangedItDeletesTheStoredRecord) {
  const auto n = add_user(*b, "SMITH", "MARY", "BOSTON");
  prepare(*a, users(*a), n, 3);
  other_station_sets(n, bbs::CITY, "DENVER");
  a->console.push(key::Enter);
  app::USERLST_UPD(a->program);
  EXPECT_TRUE(a->console.empty());  // the second save did not wait for another Enter
  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(a->speaker.count(), 1);
  EXPECT_EQ(count(kUsers), 0);
}

TEST_F(UserFormTest, ListFormDeleteWaitsInItsNotchForEnter) {
  const auto n = add_user(*b, "SMITH", "MARY");
  prepare(*a, users(*a), n, 3);
  a->console.check([&] {
    // 1 row by 2 columns beside the active area (here the blank screen: centred on row 2).
    EXPECT_EQ(a->video().get(2, 40), (platform::Cell{0xC8, 0x11}));
    EXPECT_EQ(a->video().get(2, 41), (platform::Cell{0xBC, 0x11}));
    EXPECT_EQ(a->video().get(2, 42), (platform::Cell{' ', 0x07}));
  });
  a->console.push(key::Esc);
  app::USERLST_UPD(a->program);
  EXPECT_EQ(a->program.ACTION, 3);
  EXPECT_EQ(count(kUsers), 1);

  // Esc left the record in the file, so the second run can be prepared on the same number.
  prepare(*a, users(*a), n, 3);
  a->console.push(key::Enter);
  app::USERLST_UPD(a->program);
  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kUsers), 0);
}

}  // namespace
