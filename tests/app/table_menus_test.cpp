// The menus reach the tables: the users menu's two items and the main menu's catalogue item, with
// the tables' windows placed beside the items that called them.
#include "app/procedures.h"
#include "tests/app/table_fixture.h"

namespace tables_test {
namespace {

class FromTheMenus : public TableTest {
 public:
  // Runs the main menu until the queued keys end it.
  void run_main() {
    def_ = nullptr;
    EXPECT_NO_THROW(app::MAIN(p));
  }
  // Window corner character and attribute at an absolute cell, as the screen stood at key `n`.
  platform::Cell cell(std::size_t n, int row, int col) const { return console.screens.at(n).get(row, col); }
};

constexpr std::uint8_t kTopLeft = 0xC9;

TEST_F(FromTheMenus, EditUsersOpensTheUsersTableBesideItsItem) {
  add_user("Smith", "Jane");
  console.push({key::Enter, key::Enter, key::Down, key::Enter});  // title, USER MENU, EDIT USERS
  console.push({key::Esc, key::Esc, key::Esc});                   // the table, the users menu, MAIN
  run_main();
  // The item lies at row 16, column 52, width 10: the 21 x 50 window is centred from row 3 and
  // ends at column 52.
  EXPECT_EQ(cell(4, 3, 3).ch, kTopLeft);
  EXPECT_EQ(cell(4, 3, 3).attr, 0x6F);
  EXPECT_EQ(console.screens.at(4).text(9, 5, 5), "Smith");
  EXPECT_EQ(cell(4, 9, 4).attr, 0x76);  // the bar
}

TEST_F(FromTheMenus, ListUsersOpensAtItsFixedPlace) {
  add_user("Smith", "Jane");
  console.push({key::Enter, key::Enter, key::Enter, key::Esc, key::Esc, key::Esc});
  run_main();
  EXPECT_EQ(cell(3, 2, 6).ch, kTopLeft);
  EXPECT_EQ(cell(3, 2, 6).attr, 0x1F);
}

TEST_F(FromTheMenus, ProgramCatalogOpensBesideItsItem) {
  add_program("PKZIP.EXE", 1);
  // title, then the third item, PROGRAM CATALOG
  console.push({key::Enter, key::Down, key::Down, key::Enter, key::Esc, key::Esc});
  run_main();
  // The item: row 14, column 34, width 15: a 21 x 65 window centred from row 3 and column 8.
  EXPECT_EQ(cell(4, 3, 8).ch, kTopLeft);
  EXPECT_EQ(cell(4, 3, 8).attr, 0x2F);
  EXPECT_EQ(console.screens.at(4).text(10, 10, 9), "PKZIP.EXE");
}

}  // namespace
}  // namespace tables_test
