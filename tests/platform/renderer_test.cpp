// The renderer: its bytes, replayed on a small terminal model, must reproduce the video memory;
// only changed cells go out; colours in both modes; the bottom-right cell; the byte budgets.
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/cp437.h"
#include "tests/support/environment.h"
#include "tests/support/sample_screens.h"

namespace {

using platform::Cell;
using platform::ColourMode;
using platform::Renderer;
using platform::Video;

// Indexed by PC colour number, where bit 0 is blue, bit 1 green, bit 2 red and bit 3 bright;
// pc_of_rgb searches it backwards.
constexpr std::uint32_t kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A terminal with autowrap off that understands what the renderer sends.
struct Model {
  Cell grid[25][80];
  // Counted from 1 as in the escape sequences, while grid counts from 0.
  int row = 1, col = 1;
  std::uint8_t attr = 0x07;
  bool cursor_visible = true;
  int wrote_past_end = 0;

  // ANSI has red in bit 0 and blue in bit 2, the PC the other way round, so these two swap while
  // green and bright stay. Bright blue is ANSI 12 (8 + 4) and becomes PC 9 (8 + 1).
  static int pc_of_ansi(int a) { return (a & 8) | ((a & 1) << 2) | (a & 2) | ((a & 4) >> 2); }
  // Accepts exact matches only; the -1 for any other colour fails the check in sgr.
  static int pc_of_rgb(std::uint32_t c) {
    for (int i = 0; i < 16; ++i)
      if (kRgb[i] == c) return i;
    return -1;
  }
  static int pc_of_256(int n) {
    for (int i = 0; i < 16; ++i)
      if (platform::kPalette256[std::size_t(i)] == n) return i;
    return -1;
  }

  // Applies the parameters from left to right to a PC attribute: foreground in bits 0 to 3,
  // background in bits 4 to 6, blink in bit 7. For "0;97;44" the attribute goes from 0x07 to 0x0F
  // (97 is bright white, PC 15) and then to 0x1F (44 is blue, PC 1).
  void sgr(const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int n = p[i];
      if (n == 0)
        attr = 0x07;
      else if (n == 5)
        attr |= 0x80;
      else if (n == 25)
        attr &= 0x7F;
      else if (n >= 30 && n <= 37)
        attr = (attr & 0xF0) | pc_of_ansi(n - 30);
      else if (n >= 90 && n <= 97)
        attr = (attr & 0xF0) | pc_of_ansi(n - 90 + 8);
      else if (n >= 40 && n <= 47)
        attr = (attr & 0x8F) | (pc_of_ansi(n - 40) << 4);
      else if ((n == 38 || n == 48) && i + 1 < p.size() && (p[i + 1] == 5 || p[i + 1] == 2)) {
        const bool indexed = p[i + 1] == 5;
        // After the 5 comes one palette index, after the 2 come red, green and blue; the last of
        // them sits at i + 1 + args and must exist before it is read.
        const std::size_t args = indexed ? 1 : 3;
        if (i + 1 + args >= p.size()) {
          ADD_FAILURE() << "SGR " << n << " cut short";
          return;
        }
        const int pc = indexed ? pc_of_256(p[i + 2])
                               : pc_of_rgb(std::uint32_t(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]));
        EXPECT_GE(pc, 0);
        if (n == 38)
          attr = (attr & 0xF0) | pc;
        else
          attr = (attr & 0x8F) | ((pc & 7) << 4);
        // Steps over the mode and its arguments, and the loop's own step passes the last one: in
        // "38;5;231" i goes from 0 to 2 and then to 3.
        i += 1 + args;
      } else
        ADD_FAILURE() << "SGR " << n;
    }
  }

  // Replays bytes on the grid. Position and attribute carry over between calls, so a model must be
  // fed all the output of its renderer in order. An ASSERT that fails leaves this function at
  // once, with the rest of the bytes unread.
  void feed(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      const unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, s.size());
        ASSERT_EQ(s[i + 1], '[');
        // A control sequence runs up to its final byte, which lies between 0x40 and 0x7E; digits,
        // ';', '?' and the space are all below that range.
        std::size_t j = i + 2;
        while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) ++j;
        ASSERT_LT(j, s.size());
        std::string params(s.substr(i + 2, j - i - 2));
        const char f = s[j];
        i = j + 1;
        // Private sequences and those with a space before the final byte, such as the cursor
        // shape, touch neither the grid nor the position, so they must not reach the number parser
        // below.
        if (!params.empty() && (params[0] == '?' || params.back() == ' ')) {
          if (params == "?25h") cursor_visible = true;
          if (params == "?25l") cursor_visible = false;
          continue;
        }
        std::vector<int> p;
        // -1 means no digit seen yet, so an empty parameter becomes 0. "10;40" gives 10 and 40,
        // while no parameters at all leave the list empty and the defaults of H, C and m apply.
        int cur = -1;
        for (char c : params) {
          if (c == ';')
            p.push_back(cur < 0 ? 0 : cur), cur = -1;
          else
            cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
        }
        if (cur >= 0 || !params.empty()) p.push_back(cur < 0 ? 0 : cur);
        if (f == 'H')
          row = p.size() > 0 && p[0] ? p[0] : 1, col = p.size() > 1 && p[1] ? p[1] : 1;
        else if (f == 'C')
          col = std::min(80, col + (p.empty() ? 1 : p[0]));
        else if (f == 'J')
          for (auto& r : grid)
            for (auto& c : r) c = Cell{' ', attr};
        else if (f == 'm')
          sgr(p.empty() ? std::vector<int>{0} : p);
        else
          ADD_FAILURE() << "CSI " << params << f;
      } else if (b == '\r') {
        col = 1, ++i;
      } else if (b == '\n') {
        // A line feed keeps the column, so reaching the start of the next line takes "\r\n". The
        // model does not scroll: a row past 25 fails at the next character.
        ++row, ++i;
      } else {
        // Decodes UTF-8 of up to three bytes. For e2 95 94 the parts 0x2, 0x15 and 0x14 join to
        // U+2554, the double top left corner, which is 0xC9 in code page 437.
        char32_t cp = b;
        int n = 1;
        if (b >= 0xE0)
          cp = b & 0x0F, n = 3;
        else if (b >= 0xC0)
          cp = b & 0x1F, n = 2;
        for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        // Must come before the write, as it keeps the indexes inside the grid.
        ASSERT_TRUE(row >= 1 && row <= 25 && col >= 1 && col <= 80) << row << "," << col;
        std::uint8_t ch = platform::cp437_from_unicode(cp);
        grid[row - 1][col - 1] = Cell{ch, attr};
        // With autowrap off the cursor stays in column 80 after a character is written there.
        if (col < 80)
          ++col;
        else
          ++wrote_past_end;
      }
    }
  }

  // The cell as seen: a blank shows only its background.
  static bool same(Cell shown, Cell want) {
    // Characters 0, space and 0xFF all look empty, so the foreground and blink of such a cell are
    // ignored. A wanted blank in 0x70 accepts one in 0x7F but not one in 0x1F.
    const bool blank = want.ch == ' ' || want.ch == 0 || want.ch == 0xFF;
    if (blank) return (shown.ch == ' ' || shown.ch == 0xFF) && (shown.attr & 0x70) == (want.attr & 0x70);
    return shown == want;
  }
  // Stops at the first wrong cell, since one lost move could otherwise report up to 2000 of them.
  void expect_shows(const Video& v, const char* what) {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (!same(grid[r - 1][c - 1], v.get(r, c))) {
          ADD_FAILURE() << what << ": cell " << r << "," << c;
          return;
        }
  }
};

std::string render(Renderer& r, Video& v) {
  std::string out;
  r.render(v, out);
  return out;
}

constexpr ColourMode kModes[] = {ColourMode::Sixteen, ColourMode::Palette256, ColourMode::Truecolor};

TEST(Renderer, ReplayedOutputReproducesTheVideoInEveryColourMode) {
  for (ColourMode mode : kModes) {
    Renderer r({.colours = mode});
    Video v;
    Model m;
    // A fixed seed gives the same edits in all three modes and on each run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (int frame = 0; frame < 200; ++frame) {
      // Every tenth frame is heavy with 300 runs; the others have 0 to 6, so frames without any
      // edit, such as 7, are covered as well.
      const int edits = frame % 10 == 0 ? 300 : frame % 7;
      for (int e = 0; e < edits; ++e) {
        const int row = 1 + rng() % 25, col = 1 + rng() % 80;
        const int run = 1 + rng() % 6;
        const std::uint8_t attr = std::uint8_t(rng());
        // About a third of the cells are blanks, to exercise colours left over from their
        // neighbours. A run may start at column 80, so put is also called with columns past the
        // edge.
        for (int k = 0; k < run; ++k) v.put(row, col + k, {std::uint8_t(rng() % 3 ? rng() : ' '), attr});
      }
      // Asks for a full redraw midway; the empty output expected at the end also needs that
      // request to be used up by then.
      if (frame == 50) v.full_redraw = true;
      m.feed(render(r, v));
      m.expect_shows(v, mode == ColourMode::Sixteen ? "16 colours" : "256 or 24-bit");
    }
    EXPECT_EQ(render(r, v), "") << "nothing changed, nothing sent";
  }
}

TEST(Renderer, OnlyChangedCellsAreSent) {
  Renderer r;
  Video v;
  // One colour on the whole screen, so the first expected outputs below hold no colour sequence.
  v.clear(0x1F);
  render(r, v);
  v.put(10, 40, {'X', 0x1F});
  EXPECT_EQ(render(r, v), "\x1b[10;40HX");
  v.put(10, 41, {'Y', 0x1F});
  v.put(10, 43, {'Z', 0x1F});  // the unchanged cell between is cheaper to rewrite than to skip
  // Rewriting the blank costs one byte, a move over it at least three.
  EXPECT_EQ(render(r, v), "Y Z") << "the cursor is already there";
  v.put(11, 1, {'A', 0x4E});
  // "\r\n" reaches the start of the next line in two bytes. Attribute 0x4E is PC 14 on PC 4, that
  // is bright yellow (93) on red (41), and no reset is needed.
  EXPECT_EQ(render(r, v), "\r\n\x1b[93;41mA");
  v.put(3, 5, {'B', 0x4E});
  // The colours are still those of the last cell, so only the move is sent.
  EXPECT_EQ(render(r, v), "\x1b[3;5HB");
}

TEST(Renderer, ColoursInPcOrder) {
  // The leading 0 resets everything, so the string does not depend on the colours before it.
  EXPECT_EQ(platform::sgr_params(0x1F, ColourMode::Sixteen), "0;97;44");
  EXPECT_EQ(platform::sgr_params(0x41, ColourMode::Sixteen), "0;34;41");  // PC 1 blue, PC 4 red
  EXPECT_EQ(platform::sgr_params(0x36, ColourMode::Sixteen), "0;33;46");  // brown on cyan
  // Bit 7 is blink and not a bright background: 0x8E is yellow on black plus parameter 5.
  EXPECT_EQ(platform::sgr_params(0x8E, ColourMode::Sixteen), "0;93;40;5");
  EXPECT_EQ(platform::sgr_params(0x06, ColourMode::Truecolor), "0;38;2;170;85;0;48;2;0;0;0");
  EXPECT_EQ(platform::sgr_params(0x78, ColourMode::Truecolor), "0;38;2;85;85;85;48;2;170;170;170");
  EXPECT_EQ(platform::sgr_params(0x6F, ColourMode::Palette256), "0;38;5;231;48;5;130");  // white on brown
}

// The standard palette's colour cube (0, 95, 135, 175, 215, 255 per channel) and grey ramp
// (8 + 10 n): each PC colour's nearest entry.
TEST(Renderer, Palette256HoldsTheNearestEntryOfEachPcColour) {
  // Worked for three of them: blue 0x0000AA is 170, nearest to cube level 175, entry 16 + 3 = 19;
  // light grey 170 is nearest to grey 8 + 10 * 16 = 168, entry 232 + 16 = 248; brown is nearest to
  // (175, 95, 0), entry 16 + 3 * 36 + 6 = 130.
  const std::array<std::uint8_t, 16> want = {16,  19, 34, 37, 124, 127, 130, 248,
                                             240, 63, 83, 87, 203, 207, 227, 231};
  EXPECT_EQ(platform::kPalette256, want);
}

// The colour mode that each environment gets (variables not named are unset).
TEST(Renderer, ColourModeFollowsTheTerminalsEnvironment) {
  // COLORTERM counts only with known values ("yes" changes nothing), and a variable set by a
  // terminal program can raise a 256-colour TERM to 24-bit.
  const struct {
    testsupport::EnvVars vars;
    ColourMode mode;
  } cases[] = {
      {{}, ColourMode::Sixteen},
      {{{"TERM", "xterm"}}, ColourMode::Sixteen},
      {{{"TERM", "linux"}}, ColourMode::Sixteen},
      {{{"TERM", "xterm-256color"}}, ColourMode::Palette256},
      {{{"TERM", "screen-256color"}}, ColourMode::Palette256},
      {{{"TERM", "tmux-256color"}, {"TERM_PROGRAM", "tmux"}}, ColourMode::Palette256},
      {{{"TERM", "xterm"}, {"COLORTERM", "truecolor"}}, ColourMode::Truecolor},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "24bit"}}, ColourMode::Truecolor},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "yes"}}, ColourMode::Palette256},
      {{{"TERM", "xterm-kitty"}}, ColourMode::Truecolor},
      {{{"TERM", "foot"}}, ColourMode::Truecolor},
      {{{"TERM", "foot-extra"}}, ColourMode::Truecolor},
      {{{"TERM", "wezterm"}}, ColourMode::Truecolor},
      {{{"TERM", "alacritty"}}, ColourMode::Truecolor},
      {{{"TERM", "xterm-direct"}}, ColourMode::Truecolor},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7200"}}, ColourMode::Truecolor},
      {{{"TERM", "xterm"}, {"KONSOLE_VERSION", "230805"}}, ColourMode::Truecolor},
      {{{"TERM", "xterm-256color"}, {"WT_SESSION", "0b7c"}}, ColourMode::Truecolor},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "iTerm.app"}}, ColourMode::Truecolor},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}}, ColourMode::Truecolor},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "Apple_Terminal"}}, ColourMode::Palette256},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& [k, v] : c.vars) what += k + "=" + v + " ";
    EXPECT_EQ(int(platform::choose_colours(testsupport::environment(c.vars))), int(c.mode)) << what;
  }
}

TEST(Renderer, BottomRightCellWrittenInPlace) {
  Renderer r;
  Video v;
  Model m;
  m.feed(render(r, v));
  v.put(25, 80, {'#', 0x07});
  // Put after column 80 but sent before it: the output follows the screen from left to right, not
  // the order of the edits.
  v.put(25, 79, {'@', 0x07});
  const std::string out = render(r, v);
  EXPECT_EQ(out, "\x1b[25;79H@#");
  m.feed(out);
  EXPECT_EQ(m.grid[24][79].ch, '#');
  v.put(1, 1, {'a', 0x07});
  // Terminals may hold a pending wrap after the last column, so the next move must be absolute;
  // "\x1b[H" is the short form of row 1, column 1.
  EXPECT_EQ(render(r, v), "\x1b[Ha") << "the cursor position after column 80 is not trusted";
}

TEST(Renderer, CursorShapeVisibilityAndPosition) {
  Renderer r;
  Video v;
  render(r, v);
  v.cursor = {.row = 5, .col = 10, .visible = true, .shape = platform::CursorShape::Underline};
  // Shape first, then position, and the cursor is shown last, so it appears in its final place.
  EXPECT_EQ(render(r, v), "\x1b[3 q\x1b[5;10H\x1b[?25h");
  v.cursor.shape = platform::CursorShape::Block;
  EXPECT_EQ(render(r, v), "\x1b[1 q");
  v.cursor.visible = false;
  EXPECT_EQ(render(r, v), "\x1b[?25l");
  v.cursor.visible = true;
  // Output dropped on purpose: it brings the renderer up to date, so what follows comes from
  // invalidate alone.
  render(r, v);
  r.invalidate();  // a terminal set up again: the cursor is sent again, shape and all
  const std::string again = render(r, v);
  EXPECT_NE(again.find("\x1b[1 q"), std::string::npos);
  EXPECT_NE(again.find("\x1b[5;10H\x1b[?25h"), std::string::npos);
  // The Linux console has its own cursor sequence, and ?6c is its block.
  Renderer lx({.linux_console = true});
  v.cursor.visible = true;
  EXPECT_NE(render(lx, v).find("\x1b[?6c"), std::string::npos);
}

// A field in black on light grey after white text: its blanks may keep the white foreground,
// but the cell under the cursor holds the field's real colours, wherever the cursor goes.
TEST(Renderer, TheCellUnderTheCursorHoldsItsRealColours) {
  Renderer r;
  Video v;
  Model m;
  v.clear(0x1F);
  m.feed(render(r, v));
  for (int c = 10; c < 20; ++c) v.put(5, c, {' ', 0x70});
  // The white X just before the field leaves a white foreground, so blanks sent with only a new
  // background would end up as 0x7F instead of 0x70.
  v.put(5, 9, {'X', 0x1F});
  v.cursor = {.row = 5, .col = 12, .visible = true};
  m.feed(render(r, v));
  // Row 5, column 12 counted from 0. The whole attribute is compared here, while same() would let
  // a wrong foreground pass on a blank.
  EXPECT_EQ(m.grid[4][11].attr, 0x70);
  EXPECT_EQ(m.grid[4][10].attr & 0x70, 0x70) << "another blank shows the field's background";
  // Inside the field, then its first and its last column; the renderer has to send the cell again
  // although the video memory did not change.
  for (int col : {15, 10, 19}) {  // onto blanks that may hold the mixed colours
    v.cursor.col = col;
    m.feed(render(r, v));
    EXPECT_EQ(m.grid[4][col - 1].attr, 0x70) << col;
    m.expect_shows(v, "cursor moved");
  }
  EXPECT_EQ(render(r, v), "") << "nothing changed, nothing sent";
  v.cursor.visible = false;
  EXPECT_EQ(render(r, v), "\x1b[?25l");
}

TEST(Renderer, TooSmallTerminalShowsOneLineUntilItGrows) {
  Renderer r;
  Video v;
  v.put(1, 1, {'Q', 0x07});
  // One row short of 25 is too small, however wide the terminal is.
  r.resize(24, 100);
  std::string out = render(r, v);
  EXPECT_NE(out.find(platform::kTooSmall), std::string::npos);
  EXPECT_EQ(out.find('Q'), std::string::npos);
  // The message is not repeated while the size stays the same.
  EXPECT_EQ(render(r, v), "");
  r.resize(30, 100);  // larger than 80x25: cleared, drawn at the top left
  out = render(r, v);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  Model m;
  // A new model starts without the picture, so this output alone must hold the whole screen,
  // including the Q put before the resize.
  m.feed(out);
  m.expect_shows(v, "after growing");
}

TEST(Renderer, Cp437CharactersGoOutAsUtf8) {
  Renderer r;
  Video v;
  render(r, v);
  v.put(1, 1, {0xC9, 0x07});
  // Character 0 has no visible glyph and goes out as a space, while character 1 is the smiling
  // face U+263A.
  v.put(1, 2, {0x00, 0x07});
  v.put(1, 3, {0x01, 0x07});
  EXPECT_EQ(render(r, v), "\x1b[H\xe2\x95\x94 \xe2\x98\xba");
}

// A menu of six 20-cell items; the bar moves one item down.
TEST(Renderer, HighlightMoveStaysUnder200Bytes) {
  for (ColourMode mode : kModes) {
    Renderer r({.colours = mode});
    Video v;
    v.clear(0x1F);
    auto item = [&](int n, std::uint8_t attr) { testsupport::menu_item(v, n, attr); };
    for (int n = 1; n <= 6; ++n) item(n, n == 2 ? 0x70 : 0x1F);
    render(r, v);
    item(2, 0x1F);
    item(3, 0x70);
    // Two items of 20 cells change, so 40 bytes or more are text and at most 159 remain for moves
    // and colours.
    EXPECT_LT(render(r, v).size(), 200u) << int(mode);
  }
}

TEST(Renderer, FullRedrawOfABusyScreenUnder12K) {
  for (ColourMode mode : kModes) {
    Renderer r({.colours = mode});
    Video v = testsupport::busy_screen();
    const std::string out = render(r, v);
    // 2000 cells in under 12,000 bytes is less than six bytes a cell, colours and three-byte
    // characters included.
    EXPECT_LT(out.size(), 12'000u) << int(mode);
    Model m;
    m.feed(out);
    m.expect_shows(v, "busy");
  }
}

}  // namespace
