// The three tables' screens, exactly: texts, positions, hues, the columns through their pictures,
// the bar and the locator.
#include "tests/app/table_fixture.h"
#include "tests/support/golden.h"

namespace tables_test {
namespace {

class TableScreens : public TableTest {};

TEST_F(TableScreens, UserList) {
  add_user("Smith", "Jane", 1234567890, 10);
  add_user("Adams", "Al", 0, 0);
  add_user("Baker", "Bo", 5551234, 255);
  console.push(key::Down);
  const auto def = scripted(app::kUsrLstTable);
  run(def);
  // A phone shows through its pattern, zeros and all; the level right-aligned in six places.
  EXPECT_EQ(rows()[0], "Adams Al (000) 000-0000 0");
  EXPECT_EQ(text_at(8, 46, 23), "(123) 456-7890       10");
  golden::expect_screen(screen(), "app", "usrlst");
}

TEST_F(TableScreens, UsersTableWithTheLocator) {
  add_user("Smith", "Jane");
  add_user("Smithers", "Al");
  console.push({'s', 'm'});
  console.pause(600);
  const auto def = scripted(app::kUsrEditTable);
  run(def);
  EXPECT_EQ(top_, 2);
  EXPECT_EQ(left_, 16);
  golden::expect_screen(screen(), "app", "usredit");
  EXPECT_EQ(screen().cursor, (platform::Cursor{top_ + 3, left_ + 16, true}));
}

TEST_F(TableScreens, ProgramCatalogue) {
  add_program("PKZIP.EXE", 123456, "FLOPPY", "A", "\\UTIL\\ARC");
  add_program("EMPTY.TXT", 0);
  const auto def = scripted(app::kProgramsTable);
  console.push(key::End);
  run(def);
  // A size right-aligned in nine places; 0 as a single 0 at the right.
  EXPECT_EQ(text_at(8, 16, 9), "        0");
  EXPECT_EQ(text_at(9, 16, 9), "   123456");
  golden::expect_screen(screen(), "app", "programs_table");
}

}  // namespace
}  // namespace tables_test
