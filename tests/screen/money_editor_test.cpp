// The money editor: amounts typed as written, shown as typed and, completed, with two decimals.
#include "screen/money_editor.h"

#include <gtest/gtest.h>

#include "tests/screen/editor_driver.h"

namespace {

using namespace editors_test;

// Nine cells counted from 0: the five whole digits stand right-aligned in cells 1 to 5, the
// decimals in 7 and 8. Cell 0 stays blank for a positive amount, but -99999.99 needs it for the
// sign and so fills the whole field.
const Picture kMoney = Picture::money(5, 2);  // "$#####.##": the point in cell 6
const FieldAttrs kMoneyForm = screen::form_field_attrs(kMoney);

// One editing session, checked twice: right after the keys, when the amount still stands as typed,
// and again after Enter and finish().
struct MoneyCase {
  const char* what;
  std::int64_t value;  // cents; the held value is its display
  Keys keys;
  const char* visible;  // while typing, as typed
  // 6 while there are only whole digits or none, as these end just before the point; 8 once there
  // is a decimal, whether one is typed or both.
  int cursor;
  // Result of the final key only: in "1.2.3" the second point beeps but the 3 after it is taken,
  // so the row expects Continue and one beep.
  EditResult last;
  int beeps;
  const char* completed;  // the text after Enter
};

// A digit typed first replaces the held amount, while Backspace edits it and keeps its sign. From
// -12.30 four Backspaces take back the last 0, the 3, the point and the 2, leaving -1, so a 5
// gives -15. From -0.50 three are enough to empty the field, the 0 before the point not counting,
// and the sign goes with the last of them.
TEST(MoneyEditor, TypedAsWritten) {
  const MoneyCase cases[] = {
      {"units", 0, {"100"}, "   100   ", 6, EditResult::Continue, 0, "   100.00"},
      {"one decimal", 0, {"112.3"}, "   112.3 ", 8, EditResult::Continue, 0, "   112.30"},
      {"no units", 0, {".5"}, "      .5 ", 8, EditResult::Continue, 0, "     0.50"},
      {"two decimals", 0, {"87.45"}, "    87.45", 8, EditResult::Continue, 0, "    87.45"},
      {"a third decimal beeps", 0, {"87.459"}, "    87.45", 8, EditResult::Refused, 1, "    87.45"},
      {"a second point beeps", 0, {"1.2.3"}, "     1.23", 8, EditResult::Continue, 1, "     1.23"},
      {"a sixth whole digit beeps", 0, {"123456"}, " 12345   ", 6, EditResult::Refused, 1, " 12345.00"},
      {"Backspace takes back the point",
       0,
       {"12.", key::Backspace, "5"},
       "   125   ",
       6,
       EditResult::Continue,
       0,
       "   125.00"},
      {"Backspace takes back a decimal",
       0,
       {"12.34", key::Backspace, key::Backspace, "7"},
       "    12.7 ",
       8,
       EditResult::Continue,
       0,
       "    12.70"},
      {"Backspace over nothing beeps",
       0,
       {"1", key::Backspace, key::Backspace},
       "         ",
       6,
       EditResult::Refused,
       1,
       "     0.00"},
      {"the first key types the amount anew",
       4250,
       {"3"},
       "     3   ",
       6,
       EditResult::Continue,
       0,
       "     3.00"},
      {"Backspace first shortens the amount as written",
       4250,
       {key::Backspace},
       "    42.5 ",
       8,
       EditResult::Continue,
       0,
       "    42.50"},
      {"a negative amount keeps its sign",
       -1230,
       {key::Backspace},
       "   -12.3 ",
       8,
       EditResult::Continue,
       0,
       "   -12.30"},
      {"its sign before a shortened amount",
       -1230,
       {key::Backspace, key::Backspace, key::Backspace, key::Backspace, "5"},
       "   -15   ",
       6,
       EditResult::Continue,
       0,
       "   -15.00"},
      {"its sign before the widest amount",
       -9999999,
       {key::Backspace, "8"},
       "-99999.98",
       8,
       EditResult::Continue,
       0,
       "-99999.98"},
      {"no sign once the amount is all taken back",
       -50,
       {key::Backspace, key::Backspace, key::Backspace},
       "         ",
       6,
       EditResult::Continue,
       0,
       "     0.00"},
      {"a new amount typed over a negative one is positive",
       -1230,
       {"7"},
       "     7   ",
       6,
       EditResult::Continue,
       0,
       "     7.00"},
      {"a leading zero gives way", 0, {"05"}, "     5   ", 6, EditResult::Continue, 0, "     5.00"},
      {"letters beep", 0, {"1a"}, "     1   ", 6, EditResult::Refused, 1, "     1.00"},
  };
  for (const auto& c : cases) {
    bool global_insert = false;
    auto ed = screen::Editor::make(kMoney, screen::format_number(kMoney, c.value), kMoneyForm, global_insert);
    const Outcome out = press(*ed, c.keys);
    EXPECT_EQ(ed->visible(), c.visible) << c.what;
    EXPECT_EQ(ed->cursor(), c.cursor) << c.what;
    EXPECT_EQ(out.last, c.last) << c.what;
    EXPECT_EQ(out.beeps, c.beeps) << c.what;
    EXPECT_EQ(ed->key(key::Enter), EditResult::Complete) << c.what;
    // Finishing comes after Enter and before the last comparisons, which expect both decimals:
    // "12.7" has become "12.70" and an emptied field "0.00".
    ASSERT_TRUE(ed->finish()) << c.what;
    EXPECT_EQ(ed->visible(), c.completed) << c.what;
    EXPECT_EQ(ed->text(), c.completed) << c.what;
  }
}

// "-" and "+" as in number fields: the sign, and the field is complete.
TEST(MoneyEditor, SignsCompleteTheField) {
  // With no digit typed the sign acts on the held amount, so "+" turns -12.50 into 12.50; after
  // digits it acts on what was typed.
  const struct {
    std::int64_t value;
    Keys keys;
    const char* completed;
  } cases[] = {
      {0, {"12.5-"}, "   -12.50"},     {0, {"12.5", key::KpMinus}, "   -12.50"},
      {-1250, {"+"}, "    12.50"},     {-1250, {key::KpPlus}, "    12.50"},
      {1250, {"-"}, "   -12.50"},  // the amount as it was, made negative
      {0, {"-"}, "     0.00"},     // no negative zero
      {0, {"99999.99-"}, "-99999.99"},
  };
  for (const auto& c : cases) {
    bool global_insert = false;
    auto ed = screen::Editor::make(kMoney, screen::format_number(kMoney, c.value), kMoneyForm, global_insert);
    // The sign key itself must return Complete, so no Enter is pressed before finish().
    EXPECT_EQ(press(*ed, c.keys).last, EditResult::Complete) << c.completed;
    ASSERT_TRUE(ed->finish());
    EXPECT_EQ(ed->text(), c.completed);
  }
}

TEST(MoneyEditor, EscRestoresThenMovesBackwardAndAnUntouchedAmountKeepsItsText) {
  bool global_insert = false;
  const std::string held = screen::format_number(kMoney, 4250);
  auto ed = screen::Editor::make(kMoney, held, kMoneyForm, global_insert);
  EXPECT_FALSE(ed->changed());
  press(*ed, {"7"});
  EXPECT_TRUE(ed->changed());
  // The first Esc undoes the 7 and stays in the field; with nothing left to undo, the next one
  // leaves backward.
  EXPECT_EQ(ed->key(key::Esc), EditResult::Continue);
  EXPECT_EQ(ed->visible(), held);
  EXPECT_EQ(ed->key(key::Esc), EditResult::Backward);

  auto same = screen::Editor::make(kMoney, held, kMoneyForm, global_insert);
  press(*same, {"42.5"});
  // What counts is the amount, not its characters: 42.5 as typed equals the held 42.50.
  EXPECT_FALSE(same->changed()) << "the same amount typed again";
  EXPECT_EQ(same->key(key::Up), EditResult::Backward);
  EXPECT_EQ(same->text(), held);
  // A value too wide for the picture keeps its asterisks until something is typed.
  auto wide = screen::Editor::make(kMoney, "*********", kMoneyForm, global_insert);
  EXPECT_EQ(wide->text(), "*********");
}

}  // namespace
