// The tables with their own update forms: USERLST_UPD, which reads no key for an add or a change,
// USER_UPD and PRG_UPD.
#include "tests/app/table_fixture.h"

namespace tables_test {
namespace {

class WithForms : public TableTest {
 public:
  std::vector<std::string> users() {
    std::vector<std::string> out;
    st.SET(st.key(st.BBS(), data::bbs::USER_KEY));
    for (st.NEXT(st.BBS()); st.ERRORCODE() == 0; st.NEXT(st.BBS())) {
      std::string n = data::bbs::LNAME.text(st.BBS().data());
      out.push_back(n.substr(0, n.find_last_not_of(' ') + 1));
    }
    return out;
  }
};

TEST_F(WithForms, EmptyUserListAddsABlankUserAtOnce) {
  console.push(key::Esc);
  EXPECT_TRUE(run(app::kUsrLstTable));
  EXPECT_EQ(console.keys_read(), 1);
  EXPECT_EQ(rows(console.screens[0])[0], "(000) 000-0000 0");
  EXPECT_EQ(bar_row(console.screens[0]), 1);
  EXPECT_EQ(users(), std::vector<std::string>{""});
}

TEST_F(WithForms, InsInTheUserListPutsTheBlankUserOnRowOne) {
  add_users(20);
  console.push({key::PgDn, key::Down, key::Ins});
  run(app::kUsrLstTable);
  EXPECT_EQ(firsts()[0], "(000)");
  EXPECT_EQ(firsts()[1], "U01");
  EXPECT_EQ(bar_row(), 1);
}

// Two users of the same name are listed in record-number order; Enter writes the one on its row
// back unchanged, and the page is rebuilt from that very record.
TEST_F(WithForms, EnterInTheUserListReachesEachOfTwoNamesakes) {
  add_users(20);
  const auto first = add_user("U05", "Twin", 111);
  const auto second = add_user("U05", "Twin", 222);
  console.push({key::Down, key::Down, key::Down, key::Down, key::Down, key::Down, key::Enter});
  run(app::kUsrLstTable);
  EXPECT_EQ(rows()[0], "U05 Twin (000) 000-0222 0");
  EXPECT_EQ(bar_row(), 1);
  st.GET(st.BBS(), second);
  EXPECT_EQ(data::bbs::HOMENUM.number(st.BBS().data()), 222);
  EXPECT_LT(first, second);
}

TEST_F(WithForms, DelInTheUserListWaitsForEnter) {
  add_users(5);
  console.push({key::Down, key::Del, key::Esc});    // kept
  console.push({key::Down, key::Del, key::Enter});  // U03 deleted
  run(app::kUsrLstTable);
  EXPECT_EQ(users(), (std::vector<std::string>{"U01", "U02", "U04", "U05"}));
  EXPECT_EQ(firsts()[2], "U04");
  EXPECT_EQ(bar_row(), 3);
}

TEST_F(WithForms, ChangingALastNameInTheUsersTableMovesThePage) {
  add_users(30);
  add_user("Abc");
  console.push(key::Enter);  // Abc, on row 1; a key typed within the typing pause would hold it back
  console.pause(600);
  console.push(key::Enter);  // past the first name
  console.type("Zed");       // over the last name: upper case, overwrite
  console.push(key::CtrlEnter);
  run(app::kUsrEditTable);
  EXPECT_EQ(firsts()[11], "ZED");
  EXPECT_EQ(bar_row(), 12);
}

TEST_F(WithForms, BackingOutOfTheCatalogueAddClosesIt) {
  console.push(key::Esc);
  EXPECT_TRUE(run(app::kProgramsTable));
  EXPECT_EQ(p.ACTION, 0);
}

}  // namespace
}  // namespace tables_test
