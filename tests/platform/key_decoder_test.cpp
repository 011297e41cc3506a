// The key decoder as a table of {bytes, codes}: every key the program acts on in each terminal's
// form, the fallbacks, garbage and truncated input, and the timing edges.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keys.h"
#include "tests/fakes/fake_console.h"

namespace {

namespace k = platform::key;
using platform::DecoderConfig;
using platform::KeyDecoder;
using platform::KeyEvent;

// Stand for the events that carry no key code. They are negative because key codes are positive,
// so the two cannot be confused in one list.
constexpr int kBreak = -1, kRedraw = -2, kKitty = -3, kDa = -4;

// Flattens events to plain numbers in their order, so a table row can list what it expects. The
// shift state is lost here and has a test of its own, ModifiersGiveTheShiftState.
std::vector<int> codes(const std::deque<KeyEvent>& evs) {
  std::vector<int> out;
  for (const KeyEvent& e : evs) {
    switch (e.kind) {
      case KeyEvent::Key:
        out.push_back(e.code);
        break;
      case KeyEvent::CtrlBreak:
        out.push_back(kBreak);
        break;
      case KeyEvent::Redraw:
        out.push_back(kRedraw);
        break;
      case KeyEvent::KittyFlags:
        out.push_back(kKitty);
        break;
      case KeyEvent::DeviceAttrs:
        out.push_back(kDa);
        break;
    }
  }
  return out;
}

// Decodes the bytes as one piece of input, the counterpart of decode_split.
std::vector<int> decode(std::string_view bytes, DecoderConfig cfg = {}) {
  return codes(platform::decode_all(bytes, cfg));
}

// Codes decoded so far.
std::vector<int> drain(KeyDecoder& d) {
  // Popping empties the decoder's queue, so a second drain returns just what was decoded since the
  // first. The timing tests rely on this when they drain the same decoder several times.
  std::deque<KeyEvent> evs;
  for (KeyEvent e; d.pop(e);) evs.push_back(e);
  return codes(evs);
}

// The same bytes fed one at a time, each 10 ms after the last (well inside every timeout).
std::vector<int> decode_split(std::string_view bytes, DecoderConfig cfg = {}) {
  KeyDecoder d(cfg);
  std::int64_t t = 0;
  // The 10 ms step has to stay under the 50 ms Esc timeout, or the ESC that begins a sequence
  // would come out as a key of its own. The view points at the loop variable, which is gone after
  // each turn, so the decoder has to copy what it keeps.
  for (char c : bytes) d.feed(std::string_view(&c, 1), t += 10);
  // A hundred seconds of silence outlast both timeouts: a lone ESC becomes Esc and an unfinished
  // sequence is dropped before the drain.
  d.advance(t + 100'000);
  return drain(d);
}

// One row: a label for the failure message, the raw input, and the codes expected from it in
// order. An empty list means that the input must yield nothing. Rows with several forms of one key
// repeat its code once per form.
struct Case {
  const char* what;
  std::string_view bytes;
  std::vector<int> want;
};

// Takes the length from the literal, so zero bytes count: the row that starts with \x00 for
// Ctrl-Space would otherwise be an empty view. It works on literals alone, since sizeof a pointer
// is not the length of its text. Some rows split their literals because a hex escape swallows the
// hex digits after it: "\x1ba" would be one escape, not ESC and 'a'.
#define B(s) std::string_view(s, sizeof(s) - 1)

// The modifier parameter is one plus a bit sum of Shift 1, Alt 2 and Ctrl 4, so 2 is Shift, 3 Alt,
// 5 Ctrl and 6 Ctrl with Shift. Kitty adds 64 for Caps Lock and 128 for Num Lock: 69 and 133 both
// still mean Ctrl. F12 with 6 has no code of its own and falls back to plain F12. Eight-bit Alt
// adds 0x80 to the character: 0xC1 is Alt-A because code page 437 lacks that letter, whereas 0xB1
// exists there and stays a character. A paste drops CR, LF, ESC and Ctrl-C.
const Case kCases[] = {
    // Keys the program acts on, in the legacy xterm form and the others of each row.
    {"Esc alone", B("\x1b"), {k::Esc}},
    {"Esc kitty", B("\x1b[27u"), {k::Esc}},
    {"Enter CR", B("\r"), {k::Enter}},
    {"Enter keypad", B("\x1bOM"), {k::Enter}},
    {"Enter kitty keypad", B("\x1b[57414u"), {k::Enter}},
    {"Backspace", B("\x7f"), {k::Backspace}},
    {"Ctrl-Backspace", B("\x08"), {k::CtrlBackspace}},
    {"Shift-Backspace level 2", B("\x1b[27;2;127~"), {k::ShiftBackspace}},
    {"Ctrl-Backspace level 2 and kitty",
     B("\x1b[27;5;127~\x1b[127;5u"),
     {k::CtrlBackspace, k::CtrlBackspace}},
    {"Tab", B("\t"), {k::Tab}},
    {"Shift-Tab", B("\x1b[Z"), {k::ShiftTab}},
    {"Shift-Tab Linux kcbt", B("\x1b\t"), {k::ShiftTab}},
    {"Shift-Tab kitty", B("\x1b[9;2u"), {k::ShiftTab}},
    {"keypad * + - application", B("\x1bOj\x1bOk\x1bOm"), {k::KpStar, k::KpPlus, k::KpMinus}},
    {"keypad kitty", B("\x1b[57411u\x1b[57412u\x1b[57413u"), {k::KpStar, k::KpMinus, k::KpPlus}},
    {"plain * + - stay characters", B("*+-"), {'*', '+', '-'}},
    {"Home End",
     B("\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~"),
     {k::Home, k::Home, k::Home, k::Home, k::End, k::End, k::End, k::End}},
    {"arrows CSI and SS3",
     B("\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD"),
     {k::Up, k::Down, k::Right, k::Left, k::Up, k::Down, k::Right, k::Left}},
    {"PgUp PgDn Ins Del", B("\x1b[5~\x1b[6~\x1b[2~\x1b[3~"), {k::PgUp, k::PgDn, k::Ins, k::Del}},
    {"Ctrl-Home Ctrl-End", B("\x1b[1;5H\x1b[1;5F"), {k::CtrlHome, k::CtrlEnd}},
    {"Ctrl-Home Ctrl-End rxvt", B("\x1b[7^\x1b[8^"), {k::CtrlHome, k::CtrlEnd}},
    {"Ctrl-PgUp Ctrl-PgDn",
     B("\x1b[5;5~\x1b[6;5~\x1b[5^\x1b[6^"),
     {k::CtrlPgUp, k::CtrlPgDn, k::CtrlPgUp, k::CtrlPgDn}},
    {"Ctrl-Left Ctrl-Right",
     B("\x1b[1;5D\x1b[1;5C\x1bOd\x1bOc"),
     {k::CtrlLeft, k::CtrlRight, k::CtrlLeft, k::CtrlRight}},
    {"Shift-Space", B("\x1b[27;2;32~\x1b[32;2u"), {k::ShiftSpace, k::ShiftSpace}},
    {"Space", B(" "), {' '}},
    {"Ctrl-Esc forms", B("\x1b[27;5;27~\x1b[27;5u"), {k::CtrlEsc, k::CtrlEsc}},
    {"Ctrl-Esc as Esc Esc", B("\x1b\x1b"), {k::CtrlEsc}},
    {"Ctrl-Enter forms", B("\x1b[27;5;13~\x1b[13;5u\n"), {k::CtrlEnter, k::CtrlEnter, k::CtrlEnter}},
    {"Shift-Enter, Shift-Esc",
     B("\x1b[27;2;13~\x1b[13;2u\x1b[27;2;27~\x1b[27;2u"),
     {k::ShiftEnter, k::ShiftEnter, k::ShiftEsc, k::ShiftEsc}},
    {"Ctrl-Break forms", B("\x03\x1b[99;5u\x1b[27;5;99~"), {kBreak, kBreak, kBreak}},
    {"Ctrl-L redraws", B("\x0c\x1b[108;5u"), {kRedraw, kRedraw}},
    {"Ctrl-Q", B("\x11\x1b[27;5;113~\x1b[113;5u"), {k::CtrlQ, k::CtrlQ, k::CtrlQ}},
    {"Ctrl-backslash",
     B("\x1c\x1b[27;5;92~\x1b[92;5u"),
     {k::CtrlBackslash, k::CtrlBackslash, k::CtrlBackslash}},
    {"Ctrl-letters",
     B("\x01\x05\x1a\x1b[27;5;97~\x1b[122;5u\x1b[27;6;65~"),
     {k::Ctrl('A'), k::Ctrl('E'), k::Ctrl('Z'), k::Ctrl('A'), k::Ctrl('Z'), k::Ctrl('A')}},
    {"Alt-letters and digits",
     B("\x1b"
       "a\x1bZ\x1b"
       "0\x1b"
       "9\x1b[27;3;97~\x1b[120;3u"),
     {k::Alt('A'), k::Alt('Z'), k::Alt('0'), k::Alt('9'), k::Alt('A'), k::Alt('X')}},
    {"Alt minus equals",
     B("\x1b-\x1b=\x1b[27;3;45~\x1b[61;3u"),
     {k::AltMinus, k::AltEquals, k::AltMinus, k::AltEquals}},
    {"xterm 8-bit Alt where no CP437 char", B("\xc3\x81\xc2\xb9\xc2\xb1"), {k::Alt('A'), k::Alt('9'), 0xF1}},
    {"F1 forms", B("\x1bOP\x1b[[A\x1b[11~\x1b[P"), {k::F1, k::F1, k::F1, k::F1}},
    {"Shift-F1 forms", B("\x1b[1;2P\x1bO2P"), {k::ShiftF1, k::ShiftF1}},
    {"F10", B("\x1b[21~"), {k::F10}},
    {"F1-F12",
     B("\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[23~\x1b[24~"),
     {k::F(2), k::F(3), k::F(4), k::F(5), k::F(6), k::F(7), k::F(8), k::F(9), k::F(11), k::F(12)}},
    {"Linux F1-F5", B("\x1b[[B\x1b[[C\x1b[[D\x1b[[E"), {k::F(2), k::F(3), k::F(4), k::F(5)}},
    {"modified F-keys",
     B("\x1b[15;2~\x1b[15;5~\x1b[15;3~\x1b[1;5P\x1b[1;3S"),
     {k::ShiftF(5), k::CtrlF(5), k::AltF(5), k::CtrlF(1), k::AltF(4)}},
    {"F12 with each modifier",
     B("\x1b[24;2~\x1b[24;5~\x1b[24;3~\x1b[24;6~"),
     {k::ShiftF(12), k::CtrlF(12), k::AltF(12), k::F(12)}},
    {"Ctrl-[ kitty", B("\x1b[91;5u"), {k::CtrlLBracket}},
    {"rxvt Shift/Ctrl F-keys",
     B("\x1b[25~\x1b[34~\x1b[23$\x1b[11^"),
     {k::ShiftF(3), k::ShiftF(10), k::ShiftF(11), k::CtrlF(1)}},
    {"Alt-F1 rxvt", B("\x1b\x1b[11~"), {k::AltF(1)}},
    {"Shift-keypad",
     B("\x1b[57412;2u\x1b[57413;2u\x1bO2k"),
     {k::ShiftKpMinus, k::ShiftKpPlus, k::ShiftKpPlus}},
    {"Ctrl-keypad + is keypad +", B("\x1bO5k"), {k::KpPlus}},
    {"Ctrl-PrtSc kitty", B("\x1b[57361;5u\x1b[57361u"), {k::CtrlPrtSc}},
    {"Ctrl-Space, Ctrl-] Ctrl-6 Ctrl-_",
     B("\x00\x1d\x1e\x1f"),
     {k::CtrlSpace, k::CtrlRBracket, k::Ctrl6, k::CtrlMinus}},
    {"Ctrl-minus Ctrl-2 level 1", B("\x1b[27;5;45~\x1b[50;5u"), {k::CtrlMinus, k::Ctrl2}},
    {"kitty lock bits ignored", B("\x1b[97;69u\x1b[1;133H"), {k::Ctrl('A'), k::CtrlHome}},
    {"Shift-arrow is the arrow", B("\x1b[1;2A\x1b[a"), {k::Up, k::Up}},
    {"application keypad digits", B("\x1bOp\x1bOy\x1bOn"), {'0', '9', '.'}},
    // Characters: UTF-8 to code page 437 where it exists there.
    {"ASCII", B("aZ~"), {'a', 'Z', '~'}},
    {"UTF-8 to CP437", B("\xc3\xa9\xe2\x95\x94\xc3\x9f\xc2\xa0"), {0x82, 0xC9, 0xE1, 0xFF}},
    {"UTF-8 without CP437 dropped",
     B("\xe2\x82\xac"
       "a"),
     {'a'}},
    {"kitty code point to CP437", B("\x1b[233u"), {0x82}},
    // Garbage and truncation: dropped whole, never typed.
    {"unknown CSI dropped",
     B("\x1b[99x\x1b[1;5Y"
       "a"),
     {'a'}},
    {"CSI with intermediates dropped",
     B("\x1b[1 q"
       "b"),
     {'b'}},
    {"unknown SS3 dropped",
     B("\x1bOz"
       "c"),
     {'c'}},
    {"broken CSI then key", B("\x1b[12\r"), {k::Enter}},
    {"truncated CSI dropped at the end", B("x\x1b[1;5"), {'x'}},
    {"truncated SS3 dropped", B("\x1bO"), {}},
    {"invalid UTF-8 dropped",
     B("\x80\xff\xc3"
       "d"),
     {'d'}},
    {"truncated UTF-8 dropped", B("e\xe2\x95"), {'e'}},
    {"huge parameters", B("\x1b[99999999999999999999;99999999u\x1b[27;5;99999999999~"), {}},
    {"replies are no keys", B("\x1b[?1u\x1b[?62;22c"), {kKitty, kDa}},
    // Bracketed paste: characters only.
    {"paste", B("\x1b[200~ab\r\n\x1b[A\x03\xc3\xa9\x1b[201~\r"), {'a', 'b', '[', 'A', 0x82, k::Enter}},
    {"paste end never comes", B("\x1b[200~xy"), {'x', 'y'}},
};

// Whole input checks that keys arriving together are told apart; split input checks that the
// decoder keeps its state between feeds. Both must give the same codes.
TEST(KeyDecoder, TableOfKeysWholeAndSplit) {
  for (const Case& c : kCases) {
    EXPECT_EQ(decode(c.bytes), c.want) << c.what;
    EXPECT_EQ(decode_split(c.bytes), c.want) << c.what << " (split)";
  }
}

// The byte named by verase is Backspace and the other of the pair becomes Ctrl-Backspace, the
// reverse of the table's rows for the default setting.
TEST(KeyDecoder, BackspaceFollowsVerase) {
  DecoderConfig bs{.verase = 0x08};
  EXPECT_EQ(decode("\x08\x7f", bs), (std::vector<int>{k::Backspace, k::CtrlBackspace}));
}

// The same bytes mean different keys on different terminals: ESC O R is keypad * on the Linux
// console but F3 in xterm. The input alone cannot settle it, so the setting has to.
TEST(KeyDecoder, LinuxConsoleKeypad) {
  DecoderConfig lx{.linux_console = true};
  EXPECT_EQ(decode("\x1bOR\x1bOS\x1bOl\x1bOM", lx),
            (std::vector<int>{k::KpStar, k::KpMinus, k::KpPlus, k::Enter}));
  EXPECT_EQ(decode("\x1bOR\x1bOS"), (std::vector<int>{k::F(3), k::F(4)}));  // xterm: F3, F4
}

TEST(KeyDecoder, ModifiersGiveTheShiftState) {
  auto evs = platform::decode_all("\x1b[1;6A\x1b[27;5;13~a");
  ASSERT_EQ(evs.size(), 3u);
  // Parameter 6 is 1 + Shift 1 + Ctrl 4. Up keeps its plain code, so the shift state is the one
  // place where these modifiers show.
  EXPECT_EQ(evs[0], (KeyEvent{KeyEvent::Key, k::Up, platform::kShift | platform::kCtrl}));
  EXPECT_EQ(evs[1].shift, unsigned(platform::kCtrl));
  // The state belongs to each event: the 'a' after Ctrl-Enter does not inherit its Ctrl.
  EXPECT_EQ(evs[2].shift, 0u);
}

using V = std::vector<int>;

// ESC then silence: Esc at 50 ms, not at 49; a sequence completed at 49 ms is that key.
TEST(KeyDecoder, LoneEscAfterFiftyMsOfSilence) {
  KeyDecoder d;
  d.feed("\x1b", 1000);
  // The deadline is a point in time, not a span: the feed at 1000 plus 50 ms.
  EXPECT_EQ(d.deadline(), 1050);
  d.advance(1049);
  EXPECT_EQ(drain(d), V{});
  d.advance(1050);
  EXPECT_EQ(drain(d), V{k::Esc});

  d.feed("\x1b", 2000);
  d.feed("[A", 2049);
  EXPECT_EQ(drain(d), V{k::Up});

  // No advance comes between the two feeds, so feed itself must first settle what has run out by
  // its own time, here exactly at the deadline.
  d.feed("\x1b", 3000);
  d.feed("[A", 3050);  // too late: Esc, then the characters
  EXPECT_EQ(drain(d), (V{k::Esc, '[', 'A'}));
}

// A second ESC starts the wait afresh, so the answer comes at 49 + 50 = 99 ms. The decoder has to
// wait because a longer sequence can also begin with two ESCs, as rxvt's Alt-F1 does.
TEST(KeyDecoder, EscEscWithinTheTimeoutIsCtrlEscElseTwoEscs) {
  KeyDecoder d;
  d.feed("\x1b", 0);
  d.feed("\x1b", 49);
  d.advance(98);
  EXPECT_EQ(drain(d), V{});
  d.advance(99);
  EXPECT_EQ(drain(d), V{k::CtrlEsc});

  // At 1050 the first ESC has run out and is already a key; the second then waits alone until
  // 1100.
  d.feed("\x1b", 1000);
  d.feed("\x1b", 1050);
  d.advance(1100);
  EXPECT_EQ(drain(d), (V{k::Esc, k::Esc}));
}

// Once more than the ESC has arrived, the wait is 500 ms instead of 50, and running out yields no
// key at all.
TEST(KeyDecoder, IncompleteSequenceDroppedAfter500Ms) {
  KeyDecoder d;
  d.feed("\x1b[1;", 0);
  d.advance(499);
  EXPECT_EQ(drain(d), V{});
  EXPECT_EQ(d.deadline(), 500);
  d.advance(500);
  // A deadline of -1 means that nothing is pending.
  EXPECT_EQ(d.deadline(), -1);
  d.feed("5H", 600);  // the rest, too late: characters
  EXPECT_EQ(drain(d), (V{'5', 'H'}));
}

// At 199 ms the default of 50 would long have given Esc, so the empty drain proves that the
// setting is in force.
TEST(KeyDecoder, EscTimeoutIsASetting) {
  KeyDecoder d({.esc_timeout_ms = 200});
  d.feed("\x1b", 0);
  d.advance(199);
  EXPECT_EQ(drain(d), V{});
  d.advance(200);
  EXPECT_EQ(drain(d), V{k::Esc});
}

TEST(KeyDecoder, FuzzNeverCrashesOrLeavesInputStuck) {
  // A fixed start value makes each run produce the same input, so the round number in a failure is
  // enough to repeat it. The unsigned arithmetic wraps by definition.
  std::uint32_t x = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    const int n = 1 + round % 40;
    for (int i = 0; i < n; ++i) {
      x = x * 1103515245 + 12345;
      const char alphabet[] = "\x1b[O;0123456789~u^$@ABCDHPZ\x7f\x03\xc3\xa9\xe2";
      // About two bytes in three come from characters that build sequences, so the input gets deep
      // into the decoder; the rest are arbitrary bytes. The - 1 leaves out the literal's
      // terminating zero.
      s += (x >> 16) % 3 ? alphabet[(x >> 8) % (sizeof alphabet - 1)] : char(x >> 24);
    }
    KeyDecoder d;
    d.feed(s, 0);
    // Ten seconds outlast both timeouts, so a deadline still set after this would mean input that
    // is stuck.
    d.advance(10'000);
    EXPECT_EQ(d.deadline(), -1) << round;
    for (KeyEvent e; d.pop(e);) {
      if (e.kind == KeyEvent::Key) {
        // A zero or negative code would clash with the markers that codes uses for other events.
        EXPECT_GT(e.code, 0);
      }
    }
  }
}

TEST(FakeConsoleBytes, BytesGoThroughTheRealDecoder) {
  fakes::FakeClock clock;
  fakes::FakeConsole con(clock);
  con.push_bytes("\x1b[A\x03x");
  con.push_bytes("\x1b", 10);  // ESC pending ...
  con.push_bytes("[B");        // ... completed within the timeout
  con.push_bytes("\x1b");
  EXPECT_EQ(con.read_key(), k::Up);
  EXPECT_EQ(con.shift_state(), 0u);
  // The Ctrl-C is queued behind the Up key and has not been met yet. It is not returned as a key:
  // reading on to 'x' passes it and sets the flag.
  EXPECT_FALSE(con.ctrl_break());
  EXPECT_EQ(con.read_key(), 'x');
  EXPECT_TRUE(con.ctrl_break());
  EXPECT_EQ(con.read_key(), k::Down);
  EXPECT_EQ(con.read_key(), k::Esc);
  // The lone ESC came out as Esc without the clock moving.
  EXPECT_EQ(clock.t, 0);
  con.push_bytes("\x1b[1;6D");
  // Peeking leaves the key in place, so the read after it returns the same one.
  EXPECT_EQ(con.peek_key(), k::Left);
  EXPECT_EQ(con.read_key(), k::Left);
  EXPECT_EQ(con.shift_state(), unsigned(platform::kShift | platform::kCtrl));
}

}  // namespace
