/*
 * Checks the text line editor key by key: typing, deleting, moving, scrolling, undo, completion
 * and the insert mode. Most tests are tables whose rows run() plays on a fresh editor, comparing
 * the visible cells, the cursor, the last result and the number of beeps. The others hold the
 * editor themselves, because they look at text() and finish() or press keys in stages. An editor
 * works on its own copy of the text, and the caller's variable stays as it was until store()
 * writes the text back.
 */
#include <gtest/gtest.h>

#include "screen/picture.h"
#include "tests/screen/editor_driver.h"

namespace {

using namespace editors_test;

// A held text shorter than width is padded with blanks, so visible spells out every cell, and
// cursor counts the cells from 0. last belongs to the last key pressed; a refusal earlier in the
// sequence shows up in beeps alone.
struct LineCase {
  const char* what;
  int width;
  FieldAttrs attrs;
  const char* held;
  Keys keys;
  const char* visible;
  int cursor;
  EditResult last;
  int beeps;
};

void run(const LineCase& c, bool number_var = false) {
  // The flag is new for each case, so no case can change the insert mode of the next.
  bool global_insert = false;
  auto ed = screen::Editor::make(Picture::text(c.width), c.held, c.attrs, global_insert, number_var);
  const Outcome out = press(*ed, c.keys);
  EXPECT_EQ(ed->visible(), c.visible) << c.what;
  EXPECT_EQ(ed->cursor(), c.cursor) << c.what;
  EXPECT_STREQ(name(out.last), name(c.last)) << c.what;
  EXPECT_EQ(out.beeps, c.beeps) << c.what;
}

TEST(LineEditor, Typing) {
  // After the last cell is typed the position lies one past the end, though cursor() still reports
  // the last cell. With abcd in three cells, c leaves the cursor at 2 and d is refused, not
  // written over c.
  const LineCase cases[] = {
      {"insert moves the rest right",
       5,
       kInsert,
       "AB   ",
       {key::Right, "x"},
       "AxB  ",
       2,
       EditResult::Continue,
       0},
      {"insert refuses in a full field", 5, kInsert, "ABCDE", {"x"}, "ABCDE", 0, EditResult::Refused, 1},
      {"insert fills up to the last blank",
       5,
       kInsert,
       "AB   ",
       {"xyz", "w"},
       "xyzAB",
       3,
       EditResult::Refused,
       1},
      {"overwrite replaces", 5, kOverwrite, "ABCDE", {"xy"}, "xyCDE", 2, EditResult::Continue, 0},
      {"typing past the end is refused", 3, kOverwrite, "   ", {"abcd"}, "abc", 2, EditResult::Refused, 1},
      {"upper case", 8, kTextForm, "", {"smith"}, "SMITH   ", 5, EditResult::Continue, 0},
      {"keypad + and - and Shift-Space type",
       4,
       kOverwrite,
       "xxxx",
       {key::KpPlus, key::KpMinus, key::ShiftSpace},
       "+- x",
       3,
       EditResult::Continue,
       0},
      {"control characters and other keys beep",
       4,
       kOverwrite,
       "",
       {"\x01", key::F1, key::PgUp},
       "    ",
       0,
       EditResult::Refused,
       3},
  };
  for (const auto& c : cases) run(c);
}

TEST(LineEditor, NumberBoundToTextAcceptsOnlyNumberCharacters) {
  // The letter a is refused, and so is the + after the exponent's digit, which gives the two
  // beeps. The six characters 1.5e-3 remain.
  run({"number var", 8, kOverwrite, "", {"1a.5e-3+"}, "1.5e-3  ", 6, EditResult::Refused, 2}, true);
}

TEST(LineEditor, Deleting) {
  // Backspace follows the insert mode, whereas Del pulls the rest left even when overwriting. The
  // position past the end matters too: after abc in three cells Backspace removes the c, but after
  // ab in two cells Del has no character to remove and beeps.
  const LineCase cases[] = {
      {"Backspace in insert mode pulls the rest left",
       5,
       kInsert,
       "ABCDE",
       {key::Right, key::Right, key::Backspace},
       "ACDE ",
       1,
       EditResult::Continue,
       0},
      {"Backspace in overwrite mode blanks",
       5,
       kOverwrite,
       "ABCDE",
       {key::Right, key::Right, key::Backspace},
       "A CDE",
       1,
       EditResult::Continue,
       0},
      {"Backspace at the start beeps",
       5,
       kInsert,
       "ABCDE",
       {key::Backspace},
       "ABCDE",
       0,
       EditResult::Refused,
       1},
      {"Backspace after typing the last position",
       3,
       kOverwrite,
       "",
       {"abc", key::Backspace},
       "ab ",
       2,
       EditResult::Continue,
       0},
      {"Del pulls the rest left",
       5,
       kOverwrite,
       "ABCDE",
       {key::Right, key::Del},
       "ACDE ",
       1,
       EditResult::Continue,
       0},
      {"Del after the end beeps", 2, kOverwrite, "", {"ab", key::Del}, "ab", 1, EditResult::Refused, 1},
      {"keypad * opens a blank",
       5,
       kOverwrite,
       "ABCD ",
       {key::Right, key::KpStar},
       "A BCD",
       1,
       EditResult::Continue,
       0},
      {"keypad * in a full field beeps",
       5,
       kOverwrite,
       "ABCDE",
       {key::KpStar},
       "ABCDE",
       0,
       EditResult::Refused,
       1},
      {"Ctrl-Home blanks all",
       5,
       kOverwrite,
       "ABCDE",
       {key::End, key::CtrlHome},
       "     ",
       0,
       EditResult::Continue,
       0},
      {"Ctrl-End blanks to the end",
       5,
       kOverwrite,
       "ABCDE",
       {key::Right, key::Right, key::CtrlEnd},
       "AB   ",
       2,
       EditResult::Continue,
       0},
  };
  for (const auto& c : cases) run(c);
}

TEST(LineEditor, Moving) {
  // Tab stops in a field of 20 are 8, 16 and then the last position, 19. The words of ONE  TWO
  // THREE start at 0, 5 and 9, so the longest Ctrl-Left row takes the cursor from 14 to 9, 5, 4
  // and 0: from a blank it goes to the word before.
  const LineCase cases[] = {
      {"Left at the start beeps", 5, kOverwrite, "ABC", {key::Left}, "ABC  ", 0, EditResult::Refused, 1},
      {"Right at the end beeps",
       3,
       kOverwrite,
       "ABC",
       {key::Right, key::Right, key::Right},
       "ABC",
       2,
       EditResult::Refused,
       1},
      {"Tab goes to multiples of 8",
       20,
       kOverwrite,
       "",
       {key::Tab, key::Tab, "x"},
       "                x   ",
       17,
       EditResult::Continue,
       0},
      {"Tab stops at the last position, then beeps",
       20,
       kOverwrite,
       "",
       {key::Tab, key::Tab, key::Tab, key::Tab},
       "                    ",
       19,
       EditResult::Refused,
       1},
      {"Shift-Tab goes back to multiples of 8",
       20,
       kOverwrite,
       "",
       {key::Tab, key::Tab, key::Right, key::ShiftTab},
       "                    ",
       16,
       EditResult::Continue,
       0},
      {"Shift-Tab at the start beeps",
       20,
       kOverwrite,
       "",
       {key::ShiftTab},
       "                    ",
       0,
       EditResult::Refused,
       1},
      {"End goes after the last character",
       10,
       kOverwrite,
       "AB CD",
       {key::End},
       "AB CD     ",
       5,
       EditResult::Continue,
       0},
      {"End in a blank field",
       10,
       kOverwrite,
       "",
       {key::Right, key::End},
       "          ",
       0,
       EditResult::Continue,
       0},
      {"Ctrl-Right to the next word",
       20,
       kOverwrite,
       "ONE  TWO THREE",
       {key::CtrlRight, key::CtrlRight},
       "ONE  TWO THREE      ",
       9,
       EditResult::Continue,
       0},
      {"Ctrl-Right after the last word beeps",
       20,
       kOverwrite,
       "ONE  TWO",
       {key::CtrlRight, key::CtrlRight},
       "ONE  TWO            ",
       5,
       EditResult::Refused,
       1},
      {"Ctrl-Left to the previous word",
       20,
       kOverwrite,
       "ONE  TWO THREE",
       {key::End, key::CtrlLeft, key::CtrlLeft, key::Left, key::CtrlLeft},
       "ONE  TWO THREE      ",
       0,
       EditResult::Continue,
       0},
      {"Ctrl-Left at the start beeps",
       20,
       kOverwrite,
       "ONE",
       {key::CtrlLeft},
       "ONE                 ",
       0,
       EditResult::Refused,
       1},
      {"Ctrl-\\ switches case and moves on",
       5,
       kOverwrite,
       "aB1",
       {key::CtrlBackslash, key::CtrlBackslash, key::CtrlBackslash},
       "Ab1  ",
       3,
       EditResult::Continue,
       0},
      {"Ctrl-\\ is refused in an upper-case field",
       5,
       kTextForm,
       "ab",
       {key::CtrlBackslash},
       "ab   ",
       0,
       EditResult::Refused,
       1},
  };
  for (const auto& c : cases) run(c);
}

TEST(LineEditor, ScrollsAValueLongerThanTheField) {
  const char* held = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters in 10 cells
  // The cells are a window on the longer text, and cursor() counts within that window. Tab goes to
  // 8 and Right to 9, the last cell; the next Right reaches 10 by shifting the window one
  // character, so the cells start at B. Typing wxyz into ABCDEF in four cells gives wxyzEF with
  // the position at 4, hence xyzE.
  const LineCase cases[] = {
      {"End stops first at the last visible position",
       10,
       kOverwrite,
       held,
       {key::End},
       "ABCDEFGHIJ",
       9,
       EditResult::Continue,
       0},
      {"End again goes after the text",
       10,
       kOverwrite,
       held,
       {key::End, key::End},
       "UVWXYZ0123",
       9,
       EditResult::Continue,
       0},
      {"Right scrolls one at a time",
       10,
       kOverwrite,
       held,
       {key::Tab, key::Right, key::Right},
       "BCDEFGHIJK",
       9,
       EditResult::Continue,
       0},
      {"Home goes to the first visible position",
       10,
       kOverwrite,
       held,
       {key::End, key::End, key::Left, key::Home},
       "UVWXYZ0123",
       0,
       EditResult::Continue,
       0},
      {"Home there goes to the start",
       10,
       kOverwrite,
       held,
       {key::End, key::End, key::Home, key::Home},
       "ABCDEFGHIJ",
       0,
       EditResult::Continue,
       0},
      {"typing beyond the cells", 4, kOverwrite, "ABCDEF", {"wxyz"}, "xyzE", 3, EditResult::Continue, 0},
  };
  for (const auto& c : cases) run(c);

  bool global_insert = false;
  auto ed = screen::Editor::make(Picture::text(10), held, kOverwrite, global_insert);
  // The second End puts the position at 30, past the final 3, so Backspace blanks that character.
  press(*ed, {key::End, key::End, key::Backspace});
  EXPECT_EQ(ed->text(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012 ");  // the whole variable, not only its cells
}

TEST(LineEditor, EscUndoesThenMovesBackward) {
  bool global_insert = false;
  auto ed = screen::Editor::make(Picture::text(6), "JONES ", kTextForm, global_insert);
  // The first Esc puts the old text back and stays in the field; the second finds no change to
  // undo and leaves it.
  EXPECT_STREQ(name(press(*ed, {"smith", key::Esc}).last), "Continue");
  EXPECT_EQ(ed->visible(), "JONES ");
  EXPECT_EQ(ed->cursor(), 0);
  EXPECT_FALSE(ed->changed());
  EXPECT_STREQ(name(ed->key(key::Esc)), "Backward");
}

TEST(LineEditor, UpInAChangedFieldMovesBackwardWithTheOldText) {
  char var[6] = {'J', 'O', 'N', 'E', 'S', ' '};
  const screen::VarRef ref = screen::VarRef::string(var, 6);
  bool global_insert = false;
  // The editor gets a formatted copy of var, not var itself. Up restores that copy, so a caller
  // that went on to store text() would write the old name back.
  auto ed =
      screen::Editor::make(Picture::text(6), screen::format(Picture::text(6), ref), kTextForm, global_insert);
  EXPECT_STREQ(name(press(*ed, {"smith", key::Up}).last), "Backward");
  EXPECT_EQ(ed->text(), "JONES ");
  EXPECT_EQ(std::string(var, 6), "JONES ");
}

TEST(LineEditor, CompletionLeftJustifiesAndRequiredRefusesBlank) {
  bool global_insert = false;
  auto ed = screen::Editor::make(Picture::text(8), "", kTextForm, global_insert);
  EXPECT_STREQ(name(press(*ed, {"  jones", key::Enter}).last), "Complete");
  // Enter just reports Complete. The left justification happens in finish(), which has to run
  // before store(), or the leading blanks would reach the variable.
  EXPECT_EQ(ed->text(), "  JONES ");
  EXPECT_TRUE(ed->finish());
  EXPECT_EQ(ed->text(), "JONES   ");
  EXPECT_EQ(ed->visible(), "JONES   ");
  char var[8] = {};
  screen::store(Picture::text(8), ed->text(), screen::VarRef::string(var, 8));
  EXPECT_EQ(std::string(var, 8), "JONES   ");

  FieldAttrs required = kTextForm;
  required.required = true;
  auto blank = screen::Editor::make(Picture::text(4), "AB", required, global_insert);
  // A refused finish() leaves the editor usable: the blank field fails after Down, then takes an x
  // and passes.
  press(*blank, {key::CtrlHome, key::Down});
  EXPECT_FALSE(blank->finish());
  press(*blank, {"x"});
  EXPECT_TRUE(blank->finish());

  // For a numeric variable a held 0 counts as blank, so a required field refuses it.
  auto zero = screen::Editor::make(Picture::text(4), "0", required, global_insert, true);
  EXPECT_FALSE(zero->finish());
}

TEST(LineEditor, AutoAdvanceCompletesAtTheEnd) {
  const FieldAttrs adv{.overwrite = true, .auto_advance = true};
  run({"typing the last position", 3, adv, "", {"abc"}, "abc", 2, EditResult::Complete, 0});
  // End in a blank field goes to 0, two Rights reach the last cell, 2, and the third completes the
  // field. Without auto_advance that step beeps, as the Moving table shows.
  run({"Right at the end",
       3,
       adv,
       "",
       {key::End, key::Right, key::Right, key::Right},
       "   ",
       2,
       EditResult::Complete,
       0});
  run({"Tab at the end", 3, adv, "", {key::Tab, key::Tab}, "   ", 2, EditResult::Complete, 0});
}

TEST(LineEditor, InsTogglesTheProgramWideModeUnlessTheFieldForcesOne) {
  // The editors keep referring to this flag and change it on Ins, so it has to outlive them.
  bool global_insert = false;
  auto free_field = screen::Editor::make(Picture::text(5), "ABC", {}, global_insert);
  EXPECT_FALSE(free_field->insert_mode());
  free_field->key(key::Ins);
  EXPECT_TRUE(free_field->insert_mode());
  EXPECT_TRUE(global_insert);
  press(*free_field, {"x"});
  EXPECT_EQ(free_field->visible(), "xABC ");

  auto next = screen::Editor::make(Picture::text(5), "ABC", {}, global_insert);
  EXPECT_TRUE(next->insert_mode());  // the new mode carries to the next field

  // The field's overwrite attribute wins over the flag, which is on by now. Ins then flips this
  // editor's own mode, and the flag stays on through both presses.
  auto forced = screen::Editor::make(Picture::text(5), "ABC", kTextForm, global_insert);
  EXPECT_FALSE(forced->insert_mode());
  forced->key(key::Ins);
  EXPECT_TRUE(forced->insert_mode());
  EXPECT_TRUE(global_insert);
  forced->key(key::Ins);
  EXPECT_TRUE(global_insert);  // untouched by a forced field
}

}  // namespace
