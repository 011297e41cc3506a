/*
 * Drives the editor of patterned fields key by key and checks the text, the cursor, the last key's
 * result and the beeps. The table tests pass their rows to run(), which makes a fresh editor from
 * a number's display. They cover adding mode, where digits enter at the right and push the others
 * left, and overwrite mode, where a digit replaces the one at the cursor. Later tests follow a
 * value back to its variable: format() makes the text, keys change it, finish() accepts or refuses
 * it, and store() writes it.
 */
#include <gtest/gtest.h>

#include <array>

#include "screen/dates.h"
#include "screen/picture.h"
#include "tests/screen/editor_driver.h"

namespace {

using namespace editors_test;

// Fourteen cells counted from 0, with the digit groups in cells 1 to 3, 6 to 8 and 10 to 13. The
// cursor positions in the tables are these cell numbers, so 1 is the first digit and 13 the last.
const Picture kPhone = Picture::pattern("(###) ###-####");
const Picture kMoney = Picture::money(5, 2);
// Eight cells with the separators in 2 and 5, so the groups start at 0, 3 and 6. Zero is displayed
// with blank digits, "  /  /  ".
const Picture kDate = Picture::date();
const Picture kZip = Picture::number(6);

struct PictureCase {
  const char* what;
  Picture pic;
  // Decides the starting mode: in these tables kNumberForm starts in adding mode on the last
  // digit, kDateForm and kOverwrite in overwrite mode on the first.
  FieldAttrs attrs;
  std::int64_t value;  // the held value is this value's display
  Keys keys;
  const char* visible;
  int cursor;
  EditResult last;
  int beeps;
};

// Compares right after the last key, without calling finish(), so a row describes the field while
// it is still being edited.
void run(const PictureCase& c) {
  // The editor takes this flag by reference and Ins may change it, so each run has its own.
  bool global_insert = false;
  auto ed = screen::Editor::make(c.pic, screen::format_number(c.pic, c.value), c.attrs, global_insert);
  const Outcome out = press(*ed, c.keys);
  EXPECT_EQ(ed->visible(), c.visible) << c.what;
  // The text to be stored must keep up with the display at every stage, not just on completion.
  EXPECT_EQ(ed->text(), c.visible) << c.what;
  EXPECT_EQ(ed->cursor(), c.cursor) << c.what;
  // Compared by name so that a failure prints the result as a word.
  EXPECT_STREQ(name(out.last), name(c.last)) << c.what;
  EXPECT_EQ(out.beeps, c.beeps) << c.what;
}

// A digit is refused only when pushing the others left would lose a digit other than 0. After
// "0123456789" the pattern holds (012) 345-6789, so a 5 still fits and gives (123) 456-7895; after
// "1234567890" the 1 is in the way. Backspace pushes the other way and brings a 0 in at the left.
// A first digit clears the held value, but a first Backspace shortens it: 123 becomes 12, and a 4
// makes it 124.
TEST(PictureEditor, AddingModeEntersDigitsFromTheRight) {
  const PictureCase cases[] = {
      {"the cursor waits on the last digit",
       kPhone,
       kNumberForm,
       0,
       {},
       "(000) 000-0000",
       13,
       EditResult::Continue,
       0},
      {"ten digits fill the pattern",
       kPhone,
       kNumberForm,
       0,
       {"1234567890"},
       "(123) 456-7890",
       13,
       EditResult::Continue,
       0},
      {"the eleventh digit is refused",
       kPhone,
       kNumberForm,
       0,
       {"12345678901"},
       "(123) 456-7890",
       13,
       EditResult::Refused,
       1},
      {"a 0 in the first position is free",
       kPhone,
       kNumberForm,
       0,
       {"01234567895"},
       "(123) 456-7895",
       13,
       EditResult::Continue,
       0},
      {"Backspace removes the last digit typed",
       kPhone,
       kNumberForm,
       0,
       {"1234567890", key::Backspace},
       "(012) 345-6789",
       13,
       EditResult::Continue,
       0},
      {"the first digit clears the old value",
       kPhone,
       kNumberForm,
       5551234,
       {"9"},
       "(000) 000-0009",
       13,
       EditResult::Continue,
       0},
      {"Backspace first works on the old value",
       kZip,
       kNumberForm,
       123,
       {key::Backspace, "4"},
       "   124",
       5,
       EditResult::Continue,
       0},
      {"number 6 typing 1 2 3", kZip, kNumberForm, 0, {"123"}, "   123", 5, EditResult::Continue, 0},
      {"a blank counts as 0", kZip, kNumberForm, 0, {"1 2"}, "   102", 5, EditResult::Continue, 0},
      {"a letter beeps", kZip, kNumberForm, 0, {"1x"}, "     1", 5, EditResult::Refused, 1},
      {"the number 6 field is full at six digits",
       kZip,
       kNumberForm,
       0,
       {"1234567"},
       "123456",
       5,
       EditResult::Refused,
       1},
  };
  for (const auto& c : cases) run(c);
}

// A minus needs a free cell before the number: "123-" has one, while 123456 fills all six cells,
// so there the key is refused and the field stays open. Where the picture has no sign, as in the
// date and the phone pattern, the keypad signs just complete the field and leave its digits alone.
TEST(PictureEditor, SignsCompleteNumbers) {
  const PictureCase cases[] = {
      {"- makes negative and completes",
       kZip,
       kNumberForm,
       0,
       {"123-"},
       "  -123",
       5,
       EditResult::Complete,
       0},
      {"keypad - likewise",
       kZip,
       kNumberForm,
       0,
       {"123", key::KpMinus},
       "  -123",
       5,
       EditResult::Complete,
       0},
      {"+ makes positive", kZip, kNumberForm, -45, {"+"}, "    45", 5, EditResult::Complete, 0},
      {"keypad + makes positive",
       kZip,
       kNumberForm,
       -45,
       {key::KpPlus},
       "    45",
       5,
       EditResult::Complete,
       0},
      {"a full number has no place for -",
       kZip,
       kNumberForm,
       0,
       {"123456-"},
       "123456",
       5,
       EditResult::Refused,
       1},
      {"zero stays unsigned", kZip, kNumberForm, 0, {"0-"}, "     0", 5, EditResult::Complete, 0},
      {"the first digit clears the sign",
       kZip,
       kNumberForm,
       -45,
       {"7"},
       "     7",
       5,
       EditResult::Continue,
       0},
      {"a date completes on keypad -",
       kDate,
       kDateForm,
       0,
       {"1", key::KpMinus},
       "10/00/00",
       1,
       EditResult::Complete,
       0},
      {"the pattern takes keypad + as Enter",
       kPhone,
       kNumberForm,
       0,
       {"12", key::KpPlus},
       "(000) 000-0012",
       13,
       EditResult::Complete,
       0},
  };
  for (const auto& c : cases) run(c);
}

// The first digit typed into a blank date turns the other blanks into zeros: "1" gives 10/00/00.
// The cursor stands only on digit cells, so after "12" it is on 3, Left takes it to 1 and Right
// back to 3. A typed separator searches forward only: "/" goes from 0 to 3 to 6 and then beeps,
// and "(" beeps at once because it lies behind the first digit.
TEST(PictureEditor, OverwriteModeAndCursorKeys) {
  const PictureCase cases[] = {
      {"a date starts on its first digit", kDate, kDateForm, 0, {}, "  /  /  ", 0, EditResult::Continue, 0},
      {"1 2 3 1 9 0 gives 12/31/90", kDate, kDateForm, 0, {"123190"}, "12/31/90", 7, EditResult::Continue, 0},
      {"the separator jumps to the next group",
       kDate,
       kDateForm,
       0,
       {"1/"},
       "10/00/00",
       3,
       EditResult::Continue,
       0},
      {"and again to the year", kDate, kDateForm, 0, {"//"}, "  /  /  ", 6, EditResult::Continue, 0},
      {"no separator further on beeps", kDate, kDateForm, 0, {"///"}, "  /  /  ", 6, EditResult::Refused, 1},
      {"the cursor skips the separators",
       kDate,
       kDateForm,
       0,
       {"12", key::Left, key::Right, key::Right},
       "12/00/00",
       4,
       EditResult::Continue,
       0},
      {"Left at the first digit beeps",
       kDate,
       kDateForm,
       0,
       {key::Left},
       "  /  /  ",
       0,
       EditResult::Refused,
       1},
      {"Right at the last digit beeps",
       kDate,
       kDateForm,
       0,
       {key::End, key::Right},
       "  /  /  ",
       7,
       EditResult::Refused,
       1},
      {"Backspace clears the digit to the left",
       kDate,
       kDateForm,
       0,
       {"1231", key::Backspace},
       "12/30/00",
       4,
       EditResult::Continue,
       0},
      {"Backspace at the start beeps",
       kDate,
       kDateForm,
       0,
       {key::Backspace},
       "  /  /  ",
       0,
       EditResult::Refused,
       1},
      {"Ctrl-End clears from the cursor",
       kDate,
       kDateForm,
       0,
       {"123190", key::Home, key::Tab, key::CtrlEnd},
       "12/00/00",
       3,
       EditResult::Continue,
       0},
      {"Ctrl-Home clears all",
       kDate,
       kDateForm,
       0,
       {"123190", key::CtrlHome},
       "  /  /  ",
       0,
       EditResult::Continue,
       0},
      {"Tab goes to the next group",
       kPhone,
       kNumberForm,
       0,
       {key::Home, key::Ins, key::Tab, key::Tab},
       "(000) 000-0000",
       10,
       EditResult::Continue,
       0},
      {"Tab in the last group beeps",
       kPhone,
       kOverwrite,
       0,
       {key::End, key::Tab},
       "(000) 000-0000",
       13,
       EditResult::Refused,
       1},
      {"Shift-Tab in the first group beeps",
       kPhone,
       kOverwrite,
       0,
       {key::ShiftTab},
       "(000) 000-0000",
       1,
       EditResult::Refused,
       1},
      {"the dash of the pattern jumps",
       kPhone,
       kOverwrite,
       0,
       {"-5"},
       "(000) 000-5000",
       11,
       EditResult::Continue,
       0},
      {"a bracket behind the cursor beeps",
       kPhone,
       kOverwrite,
       0,
       {"("},
       "(000) 000-0000",
       1,
       EditResult::Refused,
       1},
  };
  for (const auto& c : cases) run(c);
}

// Cursor keys that leave adding mode keep the value, and the next digit replaces just one cell:
// from 123, Left puts the cursor on the 2 and a 9 gives 193, while End puts it on the 3 and gives
// 129. A date switched to adding mode fills from the right, so "1231" ends up in the day and year
// groups.
TEST(PictureEditor, ModeSwitches) {
  const PictureCase cases[] = {
      {"Left switches adding mode to overwrite",
       kZip,
       kNumberForm,
       123,
       {key::Left, "9"},
       "   193",
       5,
       EditResult::Continue,
       0},
      {"Home in adding mode is the last position",
       kZip,
       kNumberForm,
       0,
       {key::Home},
       "     0",
       5,
       EditResult::Continue,
       0},
      {"Ins switches to overwrite and goes home",
       kZip,
       kNumberForm,
       0,
       {key::Ins, "5"},
       "500000",
       1,
       EditResult::Continue,
       0},
      {"Ins back to adding mode",
       kDate,
       kDateForm,
       0,
       {key::Ins, "1231"},
       " 0/12/31",
       7,
       EditResult::Continue,
       0},
      {"End switches to overwrite",
       kZip,
       kNumberForm,
       123,
       {key::End, "9"},
       "   129",
       5,
       EditResult::Continue,
       0},
  };
  for (const auto& c : cases) run(c);

  bool global_insert = false;
  auto ed = screen::Editor::make(kZip, "     0", kNumberForm, global_insert);
  EXPECT_TRUE(ed->insert_mode());
  press(*ed, {key::Left});
  EXPECT_FALSE(ed->insert_mode());
  press(*ed, {key::Ins});
  EXPECT_TRUE(ed->insert_mode());
  EXPECT_FALSE(global_insert);  // the field forces its mode

  // Empty attributes force no mode, so this editor follows the shared flag, and its Ins changes
  // that flag too.
  auto plain = screen::Editor::make(kZip, "     0", {}, global_insert);
  EXPECT_FALSE(plain->insert_mode());  // the program-wide mode
  press(*plain, {key::Ins});
  EXPECT_TRUE(global_insert);
}

TEST(PictureEditor, EscRestoresThenMovesBackward) {
  bool global_insert = false;
  auto ed = screen::Editor::make(kZip, "    42", kNumberForm, global_insert);
  EXPECT_STREQ(name(press(*ed, {"123"}).last), "Continue");
  EXPECT_EQ(ed->visible(), "   123");
  EXPECT_TRUE(ed->changed());
  EXPECT_STREQ(name(ed->key(key::Esc)), "Continue");
  EXPECT_EQ(ed->visible(), "    42");
  EXPECT_FALSE(ed->changed());
  // Editing restarts: the first digit clears the value again.
  press(*ed, {"7"});
  // The 7 replaces the restored 42 and is not added to it as 427, so Esc has also brought back the
  // state at entry.
  EXPECT_EQ(ed->visible(), "     7");
  EXPECT_STREQ(name(ed->key(key::Esc)), "Continue");
  EXPECT_STREQ(name(ed->key(key::Esc)), "Backward");
}

TEST(PictureEditor, UpInAChangedFieldMovesBackwardAndStoresNothing) {
  std::array<std::uint8_t, 4> b{};
  const screen::VarRef day = screen::VarRef::long_int(b.data());
  day.set_number(36528);
  bool global_insert = false;
  auto ed = screen::Editor::make(kDate, screen::format(kDate, day), kDateForm, global_insert);
  EXPECT_STREQ(name(press(*ed, {"1231", key::Up}).last), "Backward");
  // Leaving backward drops the typed 12/31, and the text is again the held date that 36528
  // displays.
  EXPECT_EQ(ed->text(), " 1/01/01");
  // The editor was made from a text and not from the variable, which is written through
  // screen::store().
  EXPECT_EQ(day.number(), 36528);
}

TEST(PictureEditor, CompletionStoresThroughThePicture) {
  // One buffer backs the variables of all the cases, so each case must set its own value before
  // formatting it.
  std::array<std::uint8_t, 6> b{};
  const struct {
    Picture pic;
    FieldAttrs attrs;
    screen::VarRef var;
    Keys keys;
    // Without the decimal point: for money this is cents, so 112.3 is stored as 11230.
    std::int64_t stored;
  } cases[] = {
      {kDate, kDateForm, screen::VarRef::long_int(b.data()), {"010101", key::Enter}, 36528},
      {kDate,
       kDateForm,
       screen::VarRef::long_int(b.data()),
       {"123190", key::Enter},
       screen::day_number(1990, 12, 31)},
      {kPhone, kNumberForm, screen::VarRef::decimal(b.data(), 11, 0), {"1234567890", key::Enter}, 1234567890},
      {kZip, kNumberForm, screen::VarRef::decimal(b.data(), 5, 0), {"123-"}, -123},
      {kMoney, kNumberForm, screen::VarRef::decimal(b.data(), 5, 2), {"99999.99-"}, -9999999},
      {kMoney, kNumberForm, screen::VarRef::decimal(b.data(), 5, 2), {"112.3", key::Enter}, 11230},
      {kMoney, kNumberForm, screen::VarRef::decimal(b.data(), 5, 2), {"0", key::Enter}, 0},
  };
  for (const auto& c : cases) {
    // No case expects 1 to be stored, so a store that wrote nothing would show up.
    c.var.set_number(1);
    bool global_insert = false;
    auto ed = screen::Editor::make(c.pic, screen::format(c.pic, c.var), c.attrs, global_insert);
    ASSERT_STREQ(name(press(*ed, c.keys).last), "Complete");
    // Must succeed before the text is stored: the steps are the completing key, finish(), then
    // store().
    ASSERT_TRUE(ed->finish());
    screen::store(c.pic, ed->text(), c.var);
    EXPECT_EQ(c.var.number(), c.stored) << ed->text();
  }
}

TEST(PictureEditor, AnImpossibleDateIsNotTaken) {
  bool global_insert = false;
  // Groups left untyped count as 00, so "1301" is read as 13/01/00 and "12" as 12/00/00.
  for (const char* typed : {"1301", "1232", "0229", "12"}) {  // month 13, day 32, 02/29/00, day 00
    auto ed = screen::Editor::make(kDate, "  /  /  ", kDateForm, global_insert);
    press(*ed, {typed, key::Enter});
    // Enter alone does not settle it: the date is judged here, and false means that the field may
    // not be left as complete.
    EXPECT_FALSE(ed->finish()) << ed->text();
  }
  // 29 February of a two-digit year 00 is a date when the century pivot makes it 2000.
  auto leap = screen::Editor::make(kDate, "  /  /  ", kDateForm, global_insert, false, 50);
  press(*leap, {"022900", key::Enter});
  EXPECT_TRUE(leap->finish()) << leap->text();
  auto blank = screen::Editor::make(kDate, "  /  /  ", kDateForm, global_insert);
  EXPECT_TRUE(blank->finish());  // no date at all is fine
  FieldAttrs required = kDateForm;
  // The same blank date that was just accepted is refused once the field is required.
  required.required = true;
  auto must = screen::Editor::make(kDate, "  /  /  ", required, global_insert);
  EXPECT_FALSE(must->finish());
}

TEST(PictureEditor, AnUnchangedValueKeepsItsHeldText) {
  bool global_insert = false;
  auto ed = screen::Editor::make(kPhone, "**************", kNumberForm, global_insert);
  // Left and Right move the cursor and leave adding mode, but no digit is typed, so the value
  // counts as unchanged.
  press(*ed, {key::Left, key::Right, key::Enter});
  EXPECT_FALSE(ed->changed());
  // The asterisks come back as they were held and are not read as digits or replaced by zeros.
  EXPECT_EQ(ed->text(), "**************");
}

}  // namespace
