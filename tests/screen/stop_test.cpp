/*
 * Drives the program-stop box, the Ctrl-Break check and the halt window with queued keys on a fake
 * station. Keys have to be pushed before the call, since the box reads them before it returns or
 * throws. Leaving the program arrives as a ProgramEnd exception, continuing as a plain return. The
 * box is gone by then, so its looks are checked on the last shot, the screen as it stood at the
 * key read.
 */
#include "screen/stop.h"

#include <gtest/gtest.h>

#include "platform/program_end.h"
#include "tests/screen/station.h"
#include "tests/support/golden.h"

namespace {

using namespace screen;
namespace key = platform::key;
using testing_station::Station;

// The opening quote is added before the cut to 46 characters, so a long message keeps 45 of its
// own and loses the closing quote. Blanks are trimmed at both ends after the cut.
TEST(StopBox, MessageLineIsQuotedCutAndTrimmed) {
  const std::string long_msg = "Cannot Share BBSUSERS.DAT - Error: ACCESS DENIED";
  EXPECT_EQ(stop_line(long_msg), "'Cannot Share BBSUSERS.DAT - Error: ACCESS DEN");
  EXPECT_EQ(stop_line("Cannot Create BBSUSERS.DAT - Error: ACCESS DENIED"),
            "'Cannot Create BBSUSERS.DAT - Error: ACCESS DE");
  EXPECT_EQ(stop_line("x"), "'x'");
  EXPECT_EQ(stop_line("Ctrl-Break", false), "Ctrl-Break");
  EXPECT_EQ(stop_line(std::string(50, ' ') + "z", false), "");  // the cut leaves only blanks
  EXPECT_EQ(stop_line("  padded  ", false), "padded");
}

// Shows the box and answers with `answer`; returns how the program ended (-1: it went on).
int show(Station& s, std::string_view msg, std::initializer_list<int> answer) {
  s.keys.push(answer);
  try {
    stop(s.ui, msg);
  } catch (const platform::ProgramEnd& e) {
    return e.code;
  }
  return -1;
}

TEST(StopBox, DrawsTheBoxCentredAndPutsTheScreenBack) {
  Station s;
  s.video().clear(0x1F);
  const auto before = s.video().cells();
  ASSERT_EQ(show(s, "x", {key::Enter}), -1);
  const auto& box = s.last_shot();
  // Double-line corners of code page 437. Columns 16 to 65 leave 15 free on each side, rows 10 to
  // 16 leave 9 above and below.
  EXPECT_EQ(box.get(10, 16).ch, 0xC9);
  EXPECT_EQ(box.get(16, 65).ch, 0xBC);
  EXPECT_EQ(box.get(13, 16).ch, 0xBA);
  EXPECT_EQ(box.get(12, 40).attr, 0x4F);
  EXPECT_EQ(box.text(11, 32, 18), "Program Stop  v1.0");
  EXPECT_EQ(box.text(13, 40, 3), "'x'");  // 18 + (47 - 3) / 2
  EXPECT_EQ(box.text(15, 19, 44), "Press Esc to quit program, Enter to continue");
  EXPECT_EQ(s.video().cells(), before);

  Station t;
  ASSERT_EQ(show(t, std::string(60, 'm'), {key::Enter}), -1);
  // The cut line is 46 wide, and (47 - 46) / 2 is 0 in whole numbers, so it starts at column 18.
  EXPECT_EQ(t.last_shot().text(13, 18, 46), "'" + std::string(45, 'm'));
}

TEST(StopBox, Keys) {
  struct Case {
    std::initializer_list<int> keys;
    int end;  // ProgramEnd code, -1 returned
    // One beep for each key the box does not take: 'a', F1 and Up make three before Enter. After
    // Ctrl-Break the queued 'b' adds none.
    int beeps;
  };
  const Case cases[] = {
      {{key::Esc}, 0, 0},
      {{key::CtrlEsc}, 0, 0},
      {{key::CtrlQ}, 0, 0},
      {{key::Enter}, -1, 0},
      {{key::CtrlEnter}, -1, 0},
      {{'a', key::F1, key::Up, key::Enter}, -1, 3},
      {{'a', fakes::FakeConsole::kCtrlBreak, 'b'}, 0, 1},  // Ctrl-Break while the box shows
  };
  for (const auto& c : cases) {
    // A new station for each case, so beeps and unread keys do not carry over.
    Station s;
    // An arbitrary mark: a box that returns must leave the caller's last key as it was.
    s.ui.last_key = 1234;
    EXPECT_EQ(show(s, "m", c.keys), c.end) << *c.keys.begin();
    EXPECT_EQ(s.speaker.count(), c.beeps) << *c.keys.begin();
    if (c.end < 0) {
      EXPECT_EQ(s.ui.last_key, 1234);
    }
  }
}

TEST(StopBox, WithoutMessage) {
  Station s;
  s.keys.push(key::Enter);
  stop(s.ui);
  // The default text is 15 long, so it starts at 18 + 16 = 34.
  EXPECT_EQ(s.last_shot().text(13, 18 + (47 - 15) / 2, 15), "NO REASON GIVEN");
}

TEST(CtrlBreak, CheckShowsTheBoxOnceAndForgetsTheFlag) {
  Station s;
  check_break(s.ui);
  // Shots are taken at key reads, so none means no box waited for a key.
  EXPECT_TRUE(s.console.shots.empty());
  s.console.set_ctrl_break(true);
  s.ui.last_key = key::Down;
  s.keys.push(key::Enter);
  // The condition's own result comes back after the box has been answered.
  EXPECT_TRUE(when(s.ui, true));
  EXPECT_EQ(s.last_shot().text(13, 18 + (47 - 10) / 2, 10), "Ctrl-Break");
  EXPECT_FALSE(s.console.ctrl_break());
  EXPECT_EQ(s.ui.last_key, key::Down);
  check_break(s.ui);
  EXPECT_EQ(s.console.shots.size(), 1u);
}

}  // namespace

namespace {

TEST(StopBox, WaitingWithoutKeysEndsTheTestInsteadOfHanging) {
  testing_station::Station s;
  EXPECT_THROW(screen::stop(s.ui, "m"), fakes::OutOfKeys);
  // The console takes its shot before it asks for the key, so one exists although the read threw.
  EXPECT_EQ(s.console.shots.size(), 1u);
}

}  // namespace

namespace {

TEST(StopBox, AsDrawnOverTheScreen) {
  testing_station::Station s;
  s.video().clear(0x1F);
  s.keys.push(platform::key::Enter);
  screen::stop(s.ui, "Cannot Share BBSUSERS.DAT - Error: ACCESS DENIED");
  golden::expect_screen(s.last_shot(), "screen", "stop_box");
}

TEST(HaltWindow, AsDrawnAndEndsWith255) {
  testing_station::Station s;
  s.keys.push('k');
  try {
    screen::halt_window(s.ui, {"ORLEVAN v1.0", "ERROR IN SHARE", "ERROR CODE:58 NO OPEN SCREEN"});
  } catch (const platform::ProgramEnd& e) {
    EXPECT_EQ(e.code, 255);
  }
  // Usable after the exception too, since the shot was copied when the window waited for its key.
  golden::expect_screen(s.last_shot(), "screen", "halt_window");
}

}  // namespace
