// Screen output operations and their argument rules.
#include <gtest/gtest.h>

#include "tests/screen/station.h"

namespace {

using namespace screen;
using testing_station::Station;

TEST(ForceHue, MissingColoursAndTheBorderColour) {
  struct Case {
    Ui::HueArgs args;
    int hue;     // forced attribute, -1 none
    int border;  // border colour afterwards, -1 none
  };
  const Case cases[] = {
      {{.border = 3}, -1, 3},  // the border alone forces no hue
      {{.fg = 14, .border = 1}, 0x0E, 1},
      {{.bg = 1}, 0x17, -1},
      {{.fg = 16 + 15, .bg = 4}, 0xCF, -1},
      {{.fg = 0, .bg = 7}, 0x70, -1},
  };
  for (const auto& c : cases) {
    Station s;
    s.ui.force_hue(c.args);
    EXPECT_EQ(s.ui.forced_hue() ? int(*s.ui.forced_hue()) : -1, c.hue) << "border " << c.border;
    EXPECT_EQ(s.ui.border(), c.border) << "hue " << c.hue;
  }
}

}  // namespace
