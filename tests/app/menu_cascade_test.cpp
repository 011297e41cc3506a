// The menus as the user drives them: where the windows of the chosen items open.
#include <gtest/gtest.h>

#include "tests/app/program_run.h"

namespace {

using namespace program_run;

TEST(MenuCascade, CtrlEnterOpensTheItemsWindowNextToTheItemLikeEnter) {
  const std::initializer_list<int> cases[] = {
      {key::Enter, key::Enter},
      {key::Enter, key::CtrlEnter},
      {key::Enter, key::Down, key::Up, key::CtrlEnter},
  };
  for (const auto& keys : cases) {
    ProgramRun r;
    r.go(keys);
    ASSERT_EQ(r.end, ProgramRun::RanOut);
    EXPECT_TRUE(users_shows(r.last())) << "case of " << keys.size() << " keys";
    EXPECT_EQ(r.last().get(11, 46).ch, 0xC9) << "case of " << keys.size() << " keys";
    EXPECT_EQ(r.last().get(18, 68).ch, 0xBC) << "case of " << keys.size() << " keys";
  }
}

}  // namespace
