#include <unistd.h>

#include "tests/data/store_fixture.h"

namespace {

using namespace storetest;
using data::Station;

TEST_F(StoreTest, AddedUsersReadBackInNameOrder) {
  auto s = station();
  create_and_share(*s, s->BBS());
  for (const char* n : {"smith", "Adams", "Jones", "SMITH", "baker"}) {
    set_user(*s, n);
    s->ADD(s->BBS());
    ASSERT_EQ(s->ERRORCODE(), 0);
  }
  EXPECT_EQ(users_forward(*s), (std::vector<std::string>{"Adams", "baker", "Jones", "smith", "SMITH"}));
}

}  // namespace
