// PRG_UPD: the program name may occur only once in the catalogue, whatever the case of its letters.
#include <gtest/gtest.h>

#include "tests/app/form_fixture.h"

namespace {

namespace key = platform::key;
using namespace forms_test;
using screen::centred;

// A pointer to the member function, not a file: count() and stored() take it to know which of a
// station's files to look at.
constexpr auto kPrograms = &data::Station::PRG;

// Station a runs the form from a queued script while station b plays the other user who adds
// records. Checks run at their place between the keys, with the form still open, so their order in
// the queue is part of each test.
class ProgramFormTest : public FormTest {
 protected:
  data::RecordFile& programs(TestStation& s) { return s.store().PRG(); }
  // `beeps` is the total since the test began, not the number for this message alone.
  void expect_duplicate_message(int beeps) {
    EXPECT_EQ(prg_message(), centred("CREATES DUPLICATE ENTRY", 30));
    EXPECT_EQ(a->speaker.count(), beeps);
    EXPECT_EQ(cursor_in(kPrgTop, kPrgLeft), std::make_pair(6, 16));  // back on Prog Name
  }
};

TEST_F(ProgramFormTest, DuplicateNameInAnyCaseKeepsTheCursorOnTheNameUntilChanged) {
  add_program(*b, "PKZIP", 1000);
  prepare_add(*a, programs(*a));
  a->console.check([&] { EXPECT_EQ(prg_message(), centred("Record will be Added", 30)); });
  a->console.type("pkZip");
  a->console.push(key::Enter);
  a->console.check([&] { expect_duplicate_message(1); });
  a->console.push(key::CtrlHome);  // blank the name
  a->console.type("pkunzip");
  // Enter leaves the name for the size field, 42 is typed there, and Ctrl-Enter saves from that
  // field.
  a->console.push({key::Enter, '4', '2', key::CtrlEnter});
  app::PRG_UPD(a->program);

  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kPrograms), 2);
  const auto n = a->store().POINTER(programs(*a));
  EXPECT_EQ(stored(kPrograms, n, prg::PROGNAME), "PKUNZIP");
  // Reads the record that the reader station holds after stored(), so it must come after that
  // call.
  EXPECT_EQ(prg::FILESIZE.number(reader->store().PRG().data()), 42);
  // Still the one beep of the refused name: the new name caused none.
  EXPECT_EQ(a->speaker.count(), 1);
}

TEST_F(ProgramFormTest, CtrlEnterInTheNameFieldWithADuplicateSavesNothing) {
  add_program(*b, "PKZIP");
  prepare_add(*a, programs(*a));
  a->console.type("PKZIP");
  a->console.push(key::CtrlEnter);
  a->console.check([&] { expect_duplicate_message(1); });
  a->console.push(key::CtrlEsc);
  app::PRG_UPD(a->program);

  // An empty script shows that Ctrl-Esc was read too, so the form was still open after the refused
  // Ctrl-Enter.
  EXPECT_TRUE(a->console.empty());
  // A save or a delete ends with ACTION 0; an add that is given up leaves it at 1.
  EXPECT_EQ(a->program.ACTION, 1);
  EXPECT_EQ(count(kPrograms), 1);
}

TEST_F(ProgramFormTest, ChangeKeepingItsNameIsNoDuplicateButTakingAnothersIs) {
  add_program(*b, "ARJ");
  const auto n = add_program(*b, "PKZIP", 1000);
  prepare(*a, programs(*a), n, 2);
  a->console.push(key::Enter);  // its own name: no message
  a->console.check([&] {
    EXPECT_EQ(prg_message(), centred("Record will be Changed", 30));
    EXPECT_EQ(cursor_in(kPrgTop, kPrgLeft), std::make_pair(7, 24));  // File Size, adding at its last digit
  });
  a->console.push(key::Up);  // back to the name
  // The two spaces cover the end of the old name: typing only arj over PKZIP would leave arjIP,
  // which is no duplicate.
  a->console.type("arj  ");
  a->console.push(key::Enter);
  a->console.check([&] { expect_duplicate_message(1); });
  a->console.type("ZOO");
  a->console.push(key::CtrlEnter);
  app::PRG_UPD(a->program);

  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(stored(kPrograms, n, prg::PROGNAME), "ZOO");
  // Still two: the change rewrote its own record and added none.
  EXPECT_EQ(count(kPrograms), 2);
}

// A name that another station adds between the check and the save is refused by the store's key.
TEST_F(ProgramFormTest, NameAddedElsewhereAfterTheCheckGivesTheStoresDuplicateKeyMessage) {
  prepare_add(*a, programs(*a));
  a->console.type("LHARC");
  a->console.push(key::Enter);
  // The add runs inside the script, after Enter has taken the name through the form's check and
  // before Ctrl-Enter is read. Queued any earlier, it would meet the form's own duplicate message
  // instead.
  a->console.check([&] { add_program(*b, "LHARC"); });
  a->console.push(key::CtrlEnter);
  a->console.check([&] {
    EXPECT_EQ(prg_message(), centred("CREATES DUPLICATE KEY", 30));
    EXPECT_EQ(cursor_in(kPrgTop, kPrgLeft), std::make_pair(6, 16));
  });
  // Blanking matters here, since LHA typed over LHARC would leave LHARC standing.
  a->console.push(key::CtrlHome);
  a->console.type("LHA");
  a->console.push(key::CtrlEnter);
  app::PRG_UPD(a->program);

  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kPrograms), 2);
  EXPECT_EQ(stored(kPrograms, a->store().POINTER(programs(*a)), prg::PROGNAME), "LHA");
}

TEST_F(ProgramFormTest, TwoEntriesMayHaveTheSameSize) {
  add_program(*b, "ARJ", 5000);
  prepare_add(*a, programs(*a));
  a->console.type("ZOO");
  a->console.push(key::Enter);
  a->console.type("5000");
  a->console.push(key::CtrlEnter);
  app::PRG_UPD(a->program);
  // ACTION 0 shows that the save went through although both records have size 5000.
  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kPrograms), 2);
}

TEST_F(ProgramFormTest, DeleteWaitsOnItsDeleteFieldForEnter) {
  const auto n = add_program(*b, "PKZIP");
  prepare(*a, programs(*a), n, 3);
  // The message is compared at its full width of 30: five spaces, 21 characters and four spaces.
  a->console.check([&] { EXPECT_EQ(prg_message(), "     Press Enter to Delete    "); });
  a->console.push(key::Enter);
  app::PRG_UPD(a->program);
  EXPECT_EQ(a->program.ACTION, 0);
  EXPECT_EQ(count(kPrograms), 0);
}

}  // namespace
