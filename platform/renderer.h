// The renderer: brings the terminal from what it shows to what platform::Video holds, sending only
// the cells that changed, with the cheapest cursor moves and colour changes it finds. Pure: it
// appends bytes to a string and keeps a shadow of the terminal; the console writes them out.
// A blank cell may keep the foreground in force on the terminal (it cannot be seen), but not the
// cell under the cursor, which some terminals draw in the cell's colours.
#pragma once

#include <array>
#include <string>

#include "platform/options.h"
#include "platform/video.h"

namespace platform {

struct RenderConfig {
  // Sixteen: 16-colour SGR (the terminal's own palette). Palette256: the nearest entries of the
  // standard 256-colour palette. Truecolor: the exact PC palette as 24-bit colour.
  ColourMode colours = ColourMode::Sixteen;
  bool linux_console = false;  // cursor shape through CSI ? n c instead of DECSCUSR
};

// The richest colour mode that the terminal's environment names: 24-bit colour for COLORTERM
// truecolor or 24bit, a TERM of a terminal known to have it (kitty, foot, WezTerm, Alacritty,
// *-direct), VTE_VERSION, KONSOLE_VERSION, WT_SESSION, or TERM_PROGRAM iTerm.app or WezTerm; else
// the 256-colour palette when TERM says 256 colours; else 16 colours.
ColourMode choose_colours(const Environment& env);

// The entry of the standard 256-colour palette (colour cube and grey ramp, 16-255) nearest to
// each PC colour, by least distance in RGB: brown #AA5500 is 130.
extern const std::array<std::uint8_t, 16> kPalette256;

// The one line shown while the terminal is too small for the screen.
inline constexpr const char* kTooSmall = "Please make the terminal at least 80x25";

class Renderer {
 public:
  explicit Renderer(RenderConfig cfg = {}) : cfg_(cfg) {}

  // Appends the bytes that make the terminal show v (cells and cursor). A set v.full_redraw, or a
  // terminal whose content is unknown, sends everything; full_redraw is cleared afterwards.
  void render(Video& v, std::string& out);
  // The terminal's size changed: unknown content, next render redraws (or shows kTooSmall).
  void resize(int rows, int cols);
  // Forget what the terminal shows (after a suspend, or Ctrl-L): its cells and its cursor (a
  // terminal set up again after a suspend has the cursor hidden and in its default shape).
  void invalidate() {
    known_ = false;
    visible_ = shape_ = -1;
  }
  bool too_small() const { return rows_ < kRows || cols_ < kCols; }

  void set_colours(ColourMode mode) {
    cfg_.colours = mode;
    invalidate();
  }

 private:
  void full(const Video& v, std::string& out);
  void move_to(int row, int col, const Video& v, std::string& out);
  // exact_cell: the cell gets its own colours even when it is a blank.
  void put(int row, int col, Cell c, bool exact_cell, std::string& out);
  // The cell under a visible cursor (-1 for none): terminals that draw the cursor in the cell's
  // colours need its real foreground there.
  static int cursor_cell(const Video& v) {
    return v.cursor.visible && Video::in_range(v.cursor.row, v.cursor.col)
               ? Video::idx(v.cursor.row, v.cursor.col)
               : -1;
  }
  void sgr(std::uint8_t attr, bool blank, std::string& out);
  void cursor(const Cursor& c, std::string& out);

  RenderConfig cfg_;
  int rows_ = kRows, cols_ = kCols;
  bool known_ = false;                        // shadow_ matches the terminal
  bool small_shown_ = false;                  // kTooSmall is on the terminal
  std::array<Cell, kRows * kCols> shadow_{};  // the cells as the video had them when sent
  std::array<bool, kRows * kCols> mixed_{};   // a blank sent in another foreground than its own
  // Terminal state as last sent; -1 = unknown.
  int row_ = -1, col_ = -1;
  int attr_ = -1;
  int visible_ = -1, shape_ = -1;
};

// SGR parameters for a PC attribute, e.g. "0;97;44;5" (without CSI and m). Exposed for tests.
std::string sgr_params(std::uint8_t attr, ColourMode colours);

}  // namespace platform
