// The selection bar's rules, driven through a scripted page: which rows are usable, the keys
// pressed, and where the bar ends and how.
#include "screen/bar_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

namespace key = platform::key;
using screen::BarEnd;

// A page given as one character per row: 'x' a usable row, '.' a blank one.
class ScriptedBar final : public screen::BarIo {
 public:
  ScriptedBar(std::string page, std::vector<int> keys, std::vector<int> alerted = {})
      : page_(std::move(page)), keys_(std::move(keys)), alerted_(std::move(alerted)) {}
  bool usable(int row) override { return page_[std::size_t(row - 1)] == 'x'; }
  screen::BarKey read_on(int row) override {
    rows_seen.push_back(row);
    if (next_ == keys_.size()) throw std::runtime_error("out of keys");
    const int k = keys_[next_++];
    bool a = false;
    for (int x : alerted_) a |= x == k;
    return {k, a};
  }
  void beep() override { ++beeps; }
  std::vector<int> rows_seen;  // the row the bar stood on at each key
  int beeps = 0;

 private:
  std::string page_;
  std::vector<int> keys_, alerted_;
  std::size_t next_ = 0;
};

struct Case {
  const char* name;
  const char* page;
  int start;
  std::vector<int> keys;
  BarEnd end;
  int row;            // NDX at the end
  int last_row_seen;  // where the bar stood for the last key
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class BarRules : public testing::TestWithParam<Case> {};

TEST_P(BarRules, EndsWhereExpected) {
  const Case& c = GetParam();
  ScriptedBar io(c.page, c.keys, {key::CtrlEsc, key::CtrlEnter, key::F10});
  const auto r = screen::select_row(io, c.start, int(std::string(c.page).size()), 99);
  EXPECT_EQ(r.end, c.end);
  EXPECT_EQ(r.row, c.row);
  ASSERT_FALSE(io.rows_seen.empty());
  EXPECT_EQ(io.rows_seen.back(), c.last_row_seen);
}

// Pages of 5 rows.
INSTANTIATE_TEST_SUITE_P(
    Keys, BarRules,
    testing::Values(
        Case{"StartZeroCountsAsRowOne", "xxxxx", 0, {key::Enter}, BarEnd::Completed, 1, 1},
        Case{"StartAbovePageCountsAsRowOne", "xxxxx", 9, {key::Enter}, BarEnd::Completed, 1, 1},
        Case{"BlankStartGoesToFirstUsable", "..xx.", 5, {key::Enter}, BarEnd::Completed, 3, 3},
        Case{"DownMovesThenEnter", "xxxxx", 1, {key::Down, key::Down, key::Enter}, BarEnd::Completed, 3, 3},
        Case{"DownOnLastRowCompletes", "xxxxx", 5, {key::Down}, BarEnd::Completed, 5, 5},
        Case{"DownPastLastRecordRunsToPageEnd", "xx...", 2, {key::Down}, BarEnd::Completed, 5, 2},
        Case{"TabPastLastRecordRunsToPageEnd", "xx...", 2, {key::Tab}, BarEnd::Completed, 5, 2},
        Case{"DownPassesOverBlankRows", "x.x..", 1, {key::Down, key::Ins}, BarEnd::Completed, 3, 3},
        Case{"UpOnRowOneCompletes", "xxxxx", 1, {key::Up}, BarEnd::Completed, 1, 1},
        Case{"UpMoves", "xxxxx", 4, {key::Up, key::Del}, BarEnd::Completed, 3, 3},
        Case{"ShiftTabOnRowOneMovesBackward", "xxxxx", 1, {key::ShiftTab}, BarEnd::Backward, 1, 1},
        Case{"LeftIsShiftTab", "xxxxx", 2, {key::Left, key::Left}, BarEnd::Backward, 1, 1},
        Case{"RightIsTab", "xxxxx", 4, {key::Right, key::Right}, BarEnd::Completed, 5, 5},
        Case{"EscMovesBackward", "xxxxx", 3, {key::Esc}, BarEnd::Backward, 3, 3},
        Case{"HomeGoesToRowOne", "xxxxx", 4, {key::Home, key::PgDn}, BarEnd::Completed, 1, 1},
        Case{"HomeOnBlankRowOneActsAsTab", ".xxxx", 4, {key::Home, key::PgUp}, BarEnd::Completed, 2, 2},
        Case{"EndGoesToLastRecord", "xxx..", 1, {key::End, key::CtrlPgDn}, BarEnd::Completed, 3, 3},
        Case{"AlertedKeyEndsLikeEnter", "xxxxx", 2, {key::Down, key::F10}, BarEnd::Alert, 3, 3},
        Case{"CharacterCompletes", "xxxxx", 2, {'s'}, BarEnd::Completed, 2, 2},
        Case{"Character255Completes", "xxxxx", 2, {255}, BarEnd::Completed, 2, 2},
        Case{"BackspaceCompletes", "xxxxx", 2, {key::Backspace}, BarEnd::Completed, 2, 2},
        Case{"CtrlPgUpCompletes", "xxxxx", 2, {key::CtrlPgUp}, BarEnd::Completed, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BarRules, OtherKeysBeepAndKeepTheRow) {
  ScriptedBar io("xxxxx", {key::F(2), key::Ctrl('A'), key::Alt('X'), 7, key::CtrlHome, key::Enter});
  const auto r = screen::select_row(io, 3, 5, 5);
  EXPECT_EQ(io.beeps, 5);
  EXPECT_EQ(r.row, 3);
  EXPECT_EQ(io.rows_seen, (std::vector<int>{3, 3, 3, 3, 3, 3}));
}

TEST(BarRules, EmptyPageCompletesWithoutReadingAKey) {
  ScriptedBar io(".....", {});
  const auto r = screen::select_row(io, 4, 5, 0);
  EXPECT_EQ(r.end, BarEnd::Completed);
  EXPECT_FALSE(r.key_read);
  EXPECT_EQ(r.row, 4);
}

// A page of records whose rows all show blank (users with blank names) is not empty: the bar
// stays on row 1 and reads keys, and its moves still end at the page's edges.
TEST(BarRules, PageOfBlankRowsKeepsTheBarOnRowOne) {
  ScriptedBar io(".....", {key::Enter});
  const auto r = screen::select_row(io, 4, 5, 3);
  EXPECT_TRUE(r.key_read);
  EXPECT_EQ(r.row, 1);

  ScriptedBar down(".....", {key::Down});
  EXPECT_EQ(screen::select_row(down, 1, 5, 3).row, 5);
  ScriptedBar back(".....", {key::End});
  EXPECT_EQ(screen::select_row(back, 1, 5, 3).end, BarEnd::Backward);
}

}  // namespace
