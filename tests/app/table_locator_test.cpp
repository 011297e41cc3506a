// The locator: typed characters build a text, and after the half-second typing pause the table
// searches its key for the first record at or after it.
#include "tests/app/table_fixture.h"

namespace tables_test {
namespace {

constexpr int kQuick = 200;  // ms between keys: within the typing pause
constexpr int kSlow = 600;   // past it

class Locator : public TableTest {
 public:
  void SetUpUsers() {
    for (const char* n : {"Adams", "Baker", "Carter", "Dunn",     "Evans", "Frost", "Green", "Hall",
                          "Irwin", "Jones", "King",   "Lee",      "Moore", "Nash",  "Owens", "Price",
                          "Quinn", "Reed",  "Smith",  "Smithers", "Stone", "Young"})
      add_user(n, n == std::string("Smith") ? "Jane" : n == std::string("Smithers") ? "Al" : "");
  }
  // Types each character with `gap` ms before the next key.
  void type(std::string_view s, int gap) {
    for (char c : s) {
      console.push(int(static_cast<unsigned char>(c)));
      console.pause(gap);
    }
  }
  std::string locator_text() const { return text_at(4, 15, int(def_->locator->width)); }
  int cursor_col() const { return screen().cursor.col - left_ + 1; }
};

TEST_F(Locator, TwoLettersInQuickSuccessionMakeOneSearch) {
  SetUpUsers();
  console.push(key::Down);
  type("sm", kQuick);
  console.pause(kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(firsts()[0], "King");  // the last page: only four users from Smith to the end
  const auto r = rows();
  EXPECT_EQ(r[std::size_t(bar_row() - 1)], "Smith Jane");
  EXPECT_EQ(locator_text(), "sm                  ");
  EXPECT_TRUE(screen().cursor.visible);
  EXPECT_EQ(cursor_col(), 15 + 2);
}

// The first letter does not search when the next comes within the pause: "s" then Backspace
// leaves the page and the bar where they were; the same with a slow Backspace searches for "s".
TEST_F(Locator, AKeyWithinThePauseHoldsTheSearchBack) {
  SetUpUsers();
  console.push({key::Down, key::Down});
  type("s", kQuick);
  console.push(key::Backspace);
  console.pause(kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(firsts()[0], "Adams");
  EXPECT_EQ(bar_row(), 3);
  EXPECT_EQ(locator_text(), std::string(20, ' '));
}

TEST_F(Locator, ASlowLetterSearchesAtOnce) {
  SetUpUsers();
  type("s", kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  const auto r = rows();
  EXPECT_EQ(r[std::size_t(bar_row() - 1)], "Smith Jane");
}

TEST_F(Locator, SearchIgnoresCase) {
  SetUpUsers();
  type("JON", kQuick);
  console.pause(kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(firsts()[0], "Jones");
  EXPECT_EQ(bar_row(), 1);
}

TEST_F(Locator, BackspaceShortensAndSearchesAgain) {
  SetUpUsers();
  type("smz", kSlow);  // after every Smith name: Stone
  console.pause(kSlow);
  console.push(key::Backspace);
  console.pause(kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(rows()[std::size_t(bar_row() - 1)], "Smith Jane");
  EXPECT_EQ(locator_text().substr(0, 3), "sm ");
  EXPECT_EQ(cursor_col(), 17);
}

TEST_F(Locator, BackspaceOnAnEmptyLocatorDoesNothing) {
  SetUpUsers();
  console.push({key::Down, key::Backspace});
  console.pause(kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(firsts()[0], "Adams");
  EXPECT_EQ(bar_row(), 2);
  EXPECT_EQ(cursor_col(), 15);
}

TEST_F(Locator, ATextPastEveryKeyShowsTheLastPageWithTheBarOnTheLastRecord) {
  SetUpUsers();
  type("zzz", kQuick);
  console.pause(kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(firsts()[11], "Young");
  EXPECT_EQ(bar_row(), 12);
}

TEST_F(Locator, TheTwentyFirstCharacterIsNotAddedButSearchesAgain) {
  SetUpUsers();
  type("Smithersxxxxxxxxxxxx", kQuick);  // 20 characters: after "Smithers", before "Stone"
  console.pause(kSlow);
  console.push({key::PgDn});     // moves the page off, and blanks the locator...
  console.push(key::Backspace);  // ...unless a key waits: it does, so PgDn is not acted on
  console.pause(kSlow);
  type("Smithersxxxxxxxxxxxxy", kQuick);
  console.pause(kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(locator_text(), "Smithersxxxxxxxxxxxx");
  EXPECT_EQ(cursor_col(), 15 + 20);
  EXPECT_EQ(rows()[std::size_t(bar_row() - 1)], "Stone");
}

TEST_F(Locator, ANonLocatorKeyBlanksItAndActs) {
  SetUpUsers();
  type("ki", kSlow);
  console.push(key::CtrlPgUp);
  console.pause(kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(locator_text(), std::string(20, ' '));
  EXPECT_EQ(cursor_col(), 15);
  EXPECT_EQ(firsts()[0], "Adams");
}

TEST_F(Locator, ANonLocatorKeyFollowedQuicklyByALetterIsNotActedOn) {
  SetUpUsers();
  console.push(key::PgDn);
  console.pause(kQuick);
  type("k", kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(firsts()[0], "King");  // the search for "k"; PgDn would have shown Moore first
  EXPECT_EQ(locator_text()[0], 'k');
}

// After a one-line scroll the record buffer holds the user that came in, first name and all; a
// search for a complete last name then starts at that first name.
TEST_F(Locator, SearchUsesTheFirstNameStandingInTheBuffer) {
  for (int i = 0; i < 11; ++i) add_user(std::string{'A', char('A' + i)});
  // Row 12 shows Mann, Ann; Down on it scrolls in Mann, Bob.
  for (const char* f : {"Ann", "Bob", "Cy"}) add_user("Mann", f);
  console.push({key::End, key::Down});
  console.pause(kSlow);
  type("mann", kQuick);
  console.pause(kSlow);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(rows()[std::size_t(bar_row() - 1)], "Mann Bob");
}

// Moving back out of the bar (Shift-Tab on row 1) and in again starts a new text: the old one
// stays shown until the next character replaces it.
TEST_F(Locator, ReenteringTheBarStartsANewText) {
  SetUpUsers();
  type("zz", kSlow);
  console.push({key::Home, key::ShiftTab});
  console.pause(kSlow);
  console.push(key::Up);  // read with the cursor back at the locator's start
  type("s", kSlow);       // "s", not "sz"
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(console.screens.at(4).text(top_ + 3, left_ + 14, 3), "zz ");
  EXPECT_EQ(console.screens.at(4).cursor.col, left_ + 14);
  EXPECT_EQ(locator_text(), "s" + std::string(19, ' '));
  EXPECT_EQ(rows()[std::size_t(bar_row() - 1)], "Smith Jane");
}

// The pause is measured on the time of day; one that runs over midnight lasts as long as any other.
TEST_F(Locator, ThePauseRunsOverMidnight) {
  SetUpUsers();
  clock.day_offset = 8'640'000 - 60;  // "j" is typed a fifth of a second before midnight
  console.push({key::Down, key::Down});
  type("s", 400);  // within the pause: no search
  console.push(key::Backspace);
  type("j", kSlow);  // its pause ends after midnight
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(bar_row(console.screens.at(3)), 3);
  EXPECT_EQ(firsts()[0], "Jones");
  EXPECT_LT(clock.t, 3000);  // half a second per pause, not a day
}

TEST_F(Locator, EscLeavesAndBlanksTheLocator) {
  SetUpUsers();
  type("ki", kSlow);
  console.push(key::Esc);
  const auto def = scripted(app::kUsrEditTable);
  EXPECT_TRUE(run(def));
}

// ---- the program catalogue ----

TEST_F(Locator, ProgramNameTypedInFullLandsOnThatProgram) {
  for (const char* n : {"ARC.EXE", "PKZIP.EXE", "PKUNZIP.EXE", "QMODEM.ZIP", "TELIX.ZIP"}) add_program(n);
  type("pkzip.exe", kQuick);
  console.pause(kSlow);
  const auto def = scripted(app::kProgramsTable);
  run(def);
  EXPECT_EQ(rows()[std::size_t(bar_row() - 1)].substr(0, 9), "PKZIP.EXE");
}

TEST_F(Locator, TwelfthCharacterOfAProgramNameIsNotAdded) {
  add_program("AAA");
  add_program("ZZZ");
  type("ABCDEFGHIJKL", kQuick);
  console.pause(kSlow);
  const auto def = scripted(app::kProgramsTable);
  run(def);
  EXPECT_EQ(text_at(4, 15, 11), "ABCDEFGHIJK");
  EXPECT_EQ(cursor_col(), 15 + 11);
  EXPECT_EQ(rows()[std::size_t(bar_row() - 1)].substr(0, 3), "ZZZ");
}

}  // namespace
}  // namespace tables_test
