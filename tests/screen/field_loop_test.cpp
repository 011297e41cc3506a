/*
 * Runs whole forms through the field loop of screen::Ui with scripted keys and checks the field it
 * returns from, the last key, the bound variables and the screen cells. A test opens a window,
 * queues keys and calls run_fields, which handles backward moves by itself and returns when a
 * field completes or when there is no entered field left to go back to. A window stays open as
 * long as its guard lives, so tests keep the guard in a local. Typed text sits in a held value
 * before it reaches the variable, on completion or through update_fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/program_end.h"
#include "screen/stop.h"
#include "screen/ui.h"
#include "tests/screen/station.h"

namespace {

using namespace screen;
namespace key = platform::key;
using testing_station::Station;

// A small form: two pass-through hooks, three text fields, a pause field.
constexpr Item kItems[] = {
    {.kind = PassThrough, .row = 1, .col = 1},
    {.kind = PassThrough, .row = 1, .col = 1},
    {.kind = Entry,
     .row = 2,
     .col = 2,
     .hue = 0x1F,
     .selected_reverse = true,
     .picture = Picture::text(5),
     .var = 0},
    {.kind = Entry,
     .row = 3,
     .col = 2,
     .hue = 0x1F,
     .selected_reverse = true,
     .picture = Picture::text(5),
     .var = 1},
    {.kind = Entry,
     .row = 4,
     .col = 2,
     .hue = 0x1F,
     .selected_hue = 0x4E,
     .picture = Picture::text(5),
     .var = 2,
     .attrs = {.required = true}},
    {.kind = Pause, .row = 5, .col = 2, .hue = 0x1E, .text = "go on"},
};
// The window starts at row 10, column 10, and items count from 1 inside it, so field 3 at row 2,
// column 2 shows at 11, 11 on the screen. The cell checks below use screen positions.
constexpr Screen kForm{.rows = 6, .cols = 10, .row = 10, .col = 10, .hue = 0x1F, .items = kItems};
static_assert(valid(kForm) && field_count(kItems) == 6);

// Fields 3, 4 and 5 are bound to a, b and c, which hold exactly five characters with no
// terminating zero; the tests therefore compare them with an explicit length.
struct FormStation : Station {
  char a[5], b[5], c[5];
  FormStation() {
    std::memcpy(a, "AAAAA", 5);
    std::memcpy(b, "BBBBB", 5);
    std::memcpy(c, "CCCCC", 5);
  }
  WindowGuard open() {
    auto w = ui.open_screen(kForm, {VarRef::string(a, 5), VarRef::string(b, 5), VarRef::string(c, 5)});
    ui.display_fields();
    return w;
  }
  // run_fields until it returns at `field` (at most n turns).
  void run_to(int field, int n = 10) {
    // The limit keeps a wrong field order from looping without end. Running out is silent, so the
    // caller's own checks must catch it.
    for (int i = 0; i < n; ++i) {
      ui.run_fields();
      if (ui.completed_field() == field) return;
    }
  }
};

TEST(FieldLoop, EscInTheFirstRealFieldLeavesThroughField1) {
  FormStation s;
  auto w = s.open();
  s.ui.run_fields();
  EXPECT_EQ(s.ui.completed_field(), 1);
  EXPECT_EQ(s.ui.last_key, 0);
  s.ui.run_fields();
  EXPECT_EQ(s.ui.completed_field(), 2);
  // Both pass-through fields completed without a key, so neither counts as entered. Esc in field 3
  // finds nothing to go back to and ends at field 1, passing over field 2.
  s.keys.push(key::Esc);
  s.ui.run_fields();
  EXPECT_EQ(s.ui.completed_field(), 1);
  EXPECT_EQ(s.ui.last_key, key::Esc);
}

TEST(FieldLoop, BackwardGoesToTheNearestEnteredFieldOrField1) {
  FormStation s;
  auto w = s.open();
  s.keys.push({key::Enter, key::Enter});
  s.run_to(4);
  // Field 5 entered and left backward: back to field 4 without returning, then to 3, then out.
  s.keys.push({key::Up, key::Up, key::Up});
  s.ui.run_fields();
  EXPECT_EQ(s.ui.completed_field(), 1);
  EXPECT_EQ(s.ui.last_key, key::Up);
  // One shot is taken for each key read: two Enters and three Ups.
  EXPECT_EQ(s.console.shots.size(), 5u);
}

TEST(FieldLoop, PauseFieldShowsItsPromptAndPutsTheCellsBack) {
  FormStation s;
  auto w = s.open();
  s.keys.push({key::Enter, key::Enter, key::Enter, 'x'});
  s.run_to(6);
  EXPECT_EQ(s.last_shot().text(14, 11, 5), "go on");
  EXPECT_EQ(s.last_shot().get(14, 11).attr, 0x1E);
  EXPECT_EQ(s.video().text(14, 11, 5), "     ");
  EXPECT_EQ(s.ui.last_key, 'x');
  s.keys.push(key::Esc);  // the last field runs again; Esc moves backward to field 5
  s.keys.push(key::Enter);
  s.ui.run_fields();
  EXPECT_EQ(s.ui.completed_field(), 5);
}

TEST(FieldLoop, AlertedKeyEndsTheFieldAndKeepsTheTypedTextUnstored) {
  FormStation s;
  auto w = s.open();
  s.ui.alert_key(key::CtrlEnter);
  s.keys.push({'x', 'y', key::CtrlEnter});
  s.run_to(3);
  EXPECT_EQ(s.ui.completed_field(), 3);
  EXPECT_EQ(s.ui.last_key, key::CtrlEnter);
  // The alerted key ends the field with the typed xy only in the held value; a changes when
  // update_fields stores it.
  EXPECT_EQ(std::string(s.a, 5), "AAAAA");
  EXPECT_EQ(s.ui.held_value(3), "xyAAA");
  s.ui.update_fields();
  EXPECT_EQ(std::string(s.a, 5), "xyAAA");
}

TEST(FieldLoop, CompletionModeReturnsAfterEveryFieldUpToTheLast) {
  FormStation s;
  auto w = s.open();
  s.ui.alert_key(key::CtrlEnter);
  s.keys.push(key::CtrlEnter);
  s.run_to(3);
  s.ui.update_fields();
  // here() makes the completed field 3 run again, so the sequence below starts at 3 and not 4.
  s.ui.select_field(here());
  s.ui.complete_screen();
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    s.ui.run_fields();
    seen.push_back(s.ui.completed_field());
    EXPECT_EQ(s.ui.last_key, 0);
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(s.keys.keys_read, 1);
  // Past the last field completion mode is over: the pause field waits again.
  s.keys.push('k');
  s.ui.run_fields();
  EXPECT_EQ(s.ui.last_key, 'k');
}

TEST(FieldLoop, SelectingTheCompletedFieldEndsCompletionMode) {
  FormStation s;
  auto w = s.open();
  s.run_to(2);
  s.ui.select_field(3);
  s.ui.complete_screen();
  s.ui.run_fields();
  EXPECT_EQ(s.ui.completed_field(), 3);
  // If completion mode were still on, field 3 would complete at once and a would stay AAAAA.
  s.ui.select_field(here());  // field 3 again, now waiting for keys
  s.keys.push({'q', key::Enter});
  s.ui.run_fields();
  EXPECT_EQ(std::string(s.a, 5), "qAAAA");
}

TEST(FieldLoop, HereDesignators) {
  FormStation s;
  auto w = s.open();
  s.keys.push(key::Enter);
  s.run_to(3);
  EXPECT_EQ(s.ui.resolve(here()), 3);
  EXPECT_EQ(s.ui.resolve(0), 3);
  EXPECT_EQ(s.ui.resolve(here(-1)), 2);
  EXPECT_EQ(s.ui.resolve(here(1)), 4);
  EXPECT_EQ(s.ui.resolve(5), 5);
  EXPECT_EQ(here(-1), -16385);
}

TEST(AlertTable, SixteenSlotsRangesAndClear) {
  Station s;
  for (int k = 1; k <= 15; ++k) s.ui.alert_key(1000 + k);
  // The range takes one slot, the sixteenth, though it covers six keys, F5 to F10.
  s.ui.alert_key(key::F(10), key::F(5));  // a range, in either order
  s.ui.alert_key(key::CtrlEsc);           // 17th: ignored
  EXPECT_TRUE(s.ui.alerted(1015));
  EXPECT_TRUE(s.ui.alerted(key::F(7)));
  EXPECT_FALSE(s.ui.alerted(key::F(4)));
  EXPECT_FALSE(s.ui.alerted(key::CtrlEsc));
  s.ui.clear_alerts();
  // The same key is accepted now, so it was the full table that kept it out above.
  s.ui.alert_key(key::CtrlEsc);
  EXPECT_TRUE(s.ui.alerted(key::CtrlEsc));
  EXPECT_FALSE(s.ui.alerted(1001));
  EXPECT_FALSE(s.ui.alerted(key::CtrlEnter));
}

TEST(EntryField, EditsInTheSelectedColourAndStoresOnCompletion) {
  FormStation s;
  auto w = s.open();
  s.keys.push({'x', key::Enter});
  s.run_to(3);
  // Shot 0 shows the field as it waits for x, shot 1 the cursor one column further on as it waits
  // for Enter. Swapping the halves of 1F gives F1, and without its top bit 71.
  EXPECT_EQ(s.console.shots[0].get(11, 11).attr, 0x71);  // selected: reverse of 1F
  EXPECT_TRUE(s.console.shots[0].cursor.visible);
  EXPECT_EQ(s.console.shots[0].cursor.row, 11);
  EXPECT_EQ(s.console.shots[1].cursor.col, 12);
  EXPECT_EQ(std::string(s.a, 5), "xAAAA");
  EXPECT_EQ(s.video().get(11, 11).attr, 0x1F);
  EXPECT_FALSE(s.video().cursor.visible);
}

TEST(EntryField, BackwardDiscardsTheEditAndF1IsAnOrdinaryKey) {
  FormStation s;
  auto w = s.open();
  s.keys.push(key::Enter);
  s.run_to(3);
  // Field 4: z typed, F1 refused (beep), Up backs into field 3 without returning.
  s.keys.push({'z', key::F1, key::Up, key::Enter});
  // One call covers both fields: Up drops the z and goes back to field 3, and the last Enter
  // completes that one. The only beep comes from F1.
  s.ui.run_fields();
  EXPECT_EQ(s.ui.completed_field(), 3);
  EXPECT_EQ(std::string(s.b, 5), "BBBBB");
  EXPECT_EQ(s.video().text(12, 11, 5), "BBBBB");
  EXPECT_EQ(s.speaker.count(), 1);
}

TEST(EntryField, NumLockIsOnOnlyWhileInAFieldThatAsksForIt) {
  static constexpr Item items[] = {
      {.kind = Entry, .row = 1, .col = 1, .picture = Picture::text(3), .attrs = {.num_lock = true}},
  };
  static constexpr Screen scr{.rows = 1, .cols = 3, .row = 1, .col = 1, .items = items};
  Station s;
  auto w = s.ui.open_screen(scr);
  s.keys.push(key::Enter);
  s.ui.run_fields();
  EXPECT_EQ(s.console.num_lock_at_read, (std::vector<bool>{true}));
  EXPECT_FALSE(s.console.num_lock);
}

TEST(Help, F1ReachesTheFieldWithoutTopics) {
  Station s;
  s.ui.set_help("ORLEVAN.HLP");
  static constexpr Item items[] = {{.kind = Pause, .row = 1, .col = 1, .text = "p"}};
  static constexpr Screen scr{.rows = 1, .cols = 3, .row = 1, .col = 1, .items = items};
  auto w = s.ui.open_screen(scr);
  // A help file is set but the item names no topic, so F1 ends the pause like any other key.
  s.keys.push(key::F1);
  s.ui.run_fields();
  EXPECT_EQ(s.ui.last_key, 2049);
  EXPECT_EQ(s.ui.completed_field(), 1);
}

TEST(Help, ATopicShowsTheViewersMessageAndConsumesTheKey) {
  static constexpr Item items[] = {{.kind = Pause, .row = 1, .col = 1, .text = "p", .help = "topic"}};
  static constexpr Screen scr{.rows = 1, .cols = 3, .row = 1, .col = 1, .items = items};
  const std::pair<const char*, const char*> cases[] = {
      {"", "No help is available"},
      {"/nonexistent/ORLEVAN.HLP", "Help file cannot be found"},
      {"/dev/null", "No help for this topic can be found"},
  };
  for (auto [file, message] : cases) {
    fakes::FakeClock clock;
    fakes::FakeConsole keys{clock};
    testing_station::ShotConsole console{keys};
    fakes::FakeSpeaker speaker;
    Ui ui{console, clock, speaker, &platform::real_file_system()};
    ui.set_help(file);
    auto w = ui.open_screen(scr);
    // F1 opens the message, a dismisses it and b ends the pause, so shot 1, taken at the wait for
    // a, is the one with the message. The console is new in each round, which keeps that index
    // right.
    keys.push({key::F1, 'a', 'b'});
    ui.run_fields();
    EXPECT_NE(console.shots[1].text(10, 21, 38).find(message), std::string::npos) << message;
    EXPECT_EQ(ui.last_key, 'b');
    EXPECT_EQ(speaker.count(), 1);
  }
}

TEST(Windows, ClosingPutsLastKeyBackAndTheCallerKeepsItsFields) {
  FormStation s;
  auto w = s.open();
  s.keys.push(key::Enter);
  s.run_to(3);
  {
    static constexpr Item items[] = {{.kind = PassThrough}, {.kind = Pause, .row = 1, .col = 1, .text = "p"}};
    static constexpr Screen inner{.rows = 1, .cols = 3, .items = items};
    auto w2 = s.ui.open_screen(inner);
    EXPECT_EQ(s.ui.last_key, 0);
    EXPECT_EQ(s.ui.top().top, 12);  // below the active area, field 3 on row 11
    s.ui.run_fields();
    s.keys.push(key::Esc);
    s.ui.run_fields();
    EXPECT_EQ(s.ui.last_key, key::Esc);
    EXPECT_EQ(s.ui.completed_field(), 1);
  }
  EXPECT_EQ(s.ui.last_key, key::Enter);
  EXPECT_EQ(s.ui.completed_field(), 3);
}

TEST(Windows, RunFieldsWithoutWindowHalts) {
  Station s;
  // The halt message waits for a key, and the shot taken at that wait is what the text checks
  // below read.
  s.keys.push('k');
  try {
    s.ui.run_fields();
    FAIL();
  } catch (const platform::ProgramEnd& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_NE(s.last_shot().text(8, 10, 63).find("Program Halt"), std::string::npos);
  EXPECT_NE(s.last_shot().text(9, 10, 63).find("NO OPEN SCREEN"), std::string::npos);
}

}  // namespace

namespace {

TEST(FieldValues, DisplayAndUpdateTakeOneFieldOrARangeInEitherOrder) {
  FormStation s;
  // Opened without FormStation::open(), which would show all the fields and so hide what
  // display_fields(4) does by itself.
  auto w = s.ui.open_screen(kForm, {VarRef::string(s.a, 5), VarRef::string(s.b, 5), VarRef::string(s.c, 5)});
  s.ui.display_fields(4);
  EXPECT_EQ(s.video().text(11, 11, 5), "     ");
  EXPECT_EQ(s.video().text(12, 11, 5), "BBBBB");
  s.ui.display_fields(5, 3);
  EXPECT_EQ(s.video().text(11, 11, 5), "AAAAA");
  EXPECT_EQ(s.video().text(13, 11, 5), "CCCCC");
  std::memcpy(s.a, "11111", 5);
  std::memcpy(s.b, "22222", 5);
  s.ui.update_fields(4);  // only field 4 gets its held value back
  EXPECT_EQ(std::string(s.a, 5), "11111");
  EXPECT_EQ(std::string(s.b, 5), "BBBBB");
  s.ui.update_fields();
  EXPECT_EQ(std::string(s.a, 5), "AAAAA");
}

TEST(FieldValues, UpdateLeavesVariablesOfFieldsNeverShownOrEdited) {
  FormStation s;
  auto w = s.ui.open_screen(kForm, {VarRef::string(s.a, 5), VarRef::string(s.b, 5), VarRef::string(s.c, 5)});
  // Nothing was shown or edited, so there is no held value to store; writing blanks here would
  // wipe the caller's data.
  s.ui.update_fields();
  EXPECT_EQ(std::string(s.a, 5), "AAAAA");
}

}  // namespace
