// Key codes: every key the keyboard layer delivers is one 16-bit code. Plain characters keep their
// character code (1-255); the other keys have the codes below. Codes are this program's vocabulary
// and stay fixed: screens, alert tables and tests use them by value.
#pragma once

namespace platform::key {

constexpr int None = 0;  // no key (a read that timed out)

// A lone ESC byte followed by this many milliseconds of silence is the Esc key (OPTIONS.CTL may
// set another time).
constexpr int kEscTimeoutMs = 50;

constexpr int Esc = 256, Enter = 257, Backspace = 258, Tab = 259, KpStar = 260, Home = 261, Up = 262,
              PgUp = 263, KpMinus = 264, Left = 265, Right = 266, KpPlus = 267, End = 268, Down = 269,
              PgDn = 270, Ins = 271, Del = 272, ShiftEsc = 273, ShiftEnter = 274, ShiftBackspace = 275,
              ShiftTab = 276, ShiftKpMinus = 277, ShiftKpPlus = 278, CtrlEsc = 279, CtrlEnter = 280,
              CtrlBackspace = 281, CtrlPrtSc = 282, CtrlHome = 283, CtrlPgUp = 284, CtrlLeft = 285,
              CtrlRight = 286, CtrlEnd = 287, CtrlPgDn = 288, ShiftSpace = 289, CtrlSpace = 290;

constexpr int F(int n) { return n <= 10 ? 2048 + n : 2058 + (n - 10); }  // F1 2049 .. F12 2060
constexpr int ShiftF(int n) { return 3584 + n; }                         // 3585 .. 3596
constexpr int CtrlF(int n) { return 2560 + n; }                          // 2561 .. 2572
constexpr int AltF(int n) { return 3072 + n; }                           // 3073 .. 3084
constexpr int F1 = F(1), F10 = F(10), ShiftF1 = ShiftF(1);

// Ctrl with a letter: 512 + upper-case letter (Ctrl-A 577 .. Ctrl-Z 602).
constexpr int Ctrl(char c) { return 512 + (c >= 'a' && c <= 'z' ? c - 32 : c); }
// Alt with a letter or digit: 1024 + upper-case letter or digit (Alt-A 1089, Alt-0 1072).
constexpr int Alt(char c) { return 1024 + (c >= 'a' && c <= 'z' ? c - 32 : c); }
constexpr int CtrlQ = Ctrl('Q');  // 593
constexpr int CtrlBackslash = 604, CtrlLBracket = 603, CtrlRBracket = 605;
constexpr int CtrlMinus = 557, Ctrl2 = 562, Ctrl6 = 566;
constexpr int AltMinus = 1069, AltEquals = 1085;

static_assert(F(10) == 2058 && F(11) == 2059 && F(12) == 2060);
static_assert(Ctrl('E') == 581 && Alt('e') == 1093 && Alt('0') == 1072 && CtrlQ == 593);

}  // namespace platform::key
