// The renderer. Colours go out in PC order mapped to ANSI (bits 0 and 2 swapped), as entries of the
// 256-colour palette, or as the PC's own RGB; the bottom-right cell is safe because the console
// keeps autowrap off (CSI ?7l) while it runs.
#include "platform/renderer.h"

#include "platform/cp437.h"

namespace platform {
namespace {

// CGA/EGA/VGA default palette.
constexpr std::uint32_t kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

int ansi(int pc) { return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void append_int(std::string& out, int n) { out += std::to_string(n); }

// The RGB of an entry 16-255 of the standard 256-colour palette.
constexpr std::uint32_t rgb256(int i) {
  if (i >= 232) {
    const std::uint32_t v = std::uint32_t(8 + 10 * (i - 232));
    return v << 16 | v << 8 | v;
  }
  constexpr std::uint32_t kLevel[6] = {0, 95, 135, 175, 215, 255};
  const int c = i - 16;
  return kLevel[c / 36] << 16 | kLevel[c / 6 % 6] << 8 | kLevel[c % 6];
}

constexpr std::array<std::uint8_t, 16> nearest256() {
  std::array<std::uint8_t, 16> t{};
  auto part = [](std::uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
  for (int pc = 0; pc < 16; ++pc) {
    long best = -1;
    for (int i = 16; i < 256; ++i) {
      long d = 0;
      for (int shift : {16, 8, 0}) {
        const long e = part(kRgb[pc], shift) - part(rgb256(i), shift);
        d += e * e;
      }
      if (best < 0 || d < best) best = d, t[std::size_t(pc)] = std::uint8_t(i);
    }
  }
  return t;
}

void rgb(std::string& out, int base, int pc) {
  const std::uint32_t c = kRgb[pc];
  out += std::to_string(base) + ";2;" + std::to_string(c >> 16) + ";" + std::to_string((c >> 8) & 0xFF) +
         ";" + std::to_string(c & 0xFF);
}

// The palette entry of a PC colour in 256-colour mode.
void indexed(std::string& out, int base, int pc) {
  out += std::to_string(base) + ";5;" + std::to_string(kPalette256[std::size_t(pc)]);
}

void fg(std::string& out, int pc, ColourMode mode) {
  if (mode == ColourMode::Truecolor) return rgb(out, 38, pc);
  if (mode == ColourMode::Palette256) return indexed(out, 38, pc);
  const int a = ansi(pc);
  append_int(out, a < 8 ? 30 + a : 90 + a - 8);
}

void bg(std::string& out, int pc, ColourMode mode) {
  if (mode == ColourMode::Truecolor) return rgb(out, 48, pc);
  if (mode == ColourMode::Palette256) return indexed(out, 48, pc);
  append_int(out, 40 + ansi(pc));
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

// Characters whose foreground colour cannot be seen: a colour change for them is not needed.
bool blank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

}  // namespace

const std::array<std::uint8_t, 16> kPalette256 = nearest256();

ColourMode choose_colours(const Environment& env) {
  auto value = [&](const char* name) {
    const char* v = env(name);
    return std::string_view(v ? v : "");
  };
  const std::string_view term = value("TERM"), colorterm = value("COLORTERM"),
                         program = value("TERM_PROGRAM");
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourMode::Truecolor;
  if (term.ends_with("-direct") ||
      starts_with_any(term, {"xterm-kitty", "kitty", "foot", "wezterm", "alacritty"}))
    return ColourMode::Truecolor;
  for (const char* name : {"VTE_VERSION", "KONSOLE_VERSION", "WT_SESSION"})
    if (!value(name).empty()) return ColourMode::Truecolor;
  if (program == "iTerm.app" || program == "WezTerm") return ColourMode::Truecolor;
  if (term.find("256col") != std::string_view::npos) return ColourMode::Palette256;
  return ColourMode::Sixteen;
}

std::string sgr_params(std::uint8_t attr, ColourMode colours) {
  std::string s = "0;";
  fg(s, attr & 0x0F, colours);
  s += ';';
  bg(s, (attr >> 4) & 7, colours);
  if (attr & 0x80) s += ";5";
  return s;
}

void Renderer::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  known_ = false;
}

void Renderer::sgr(std::uint8_t attr, bool is_blank, std::string& out) {
  if (attr_ == attr) return;
  if (attr_ < 0) {
    out += "\x1b[" + sgr_params(attr, cfg_.colours) + "m";
    attr_ = attr;
    return;
  }
  const int old = attr_;
  std::string p;
  auto sep = [&] {
    if (!p.empty()) p += ';';
  };
  if ((old & 0x0F) != (attr & 0x0F) && !is_blank) sep(), fg(p, attr & 0x0F, cfg_.colours);
  if ((old & 0x70) != (attr & 0x70)) sep(), bg(p, (attr >> 4) & 7, cfg_.colours);
  if ((old & 0x80) != (attr & 0x80) && !is_blank) sep(), p += (attr & 0x80) ? "5" : "25";
  if (p.empty()) return;
  out += "\x1b[" + p + "m";
  // A blank keeps the old foreground and blink on the terminal: remember the mix that is in force.
  attr_ = is_blank ? (old & 0x8F) | (attr & 0x70) : attr;
}

// Moves the terminal cursor to (row, col) by the cheapest of: nothing, CR, CR LF, cursor forward,
// or rewriting the cells in between when they are unchanged and in the colour in force.
void Renderer::move_to(int row, int col, const Video& v, std::string& out) {
  if (row_ == row && col_ == col) return;
  if (row_ == row && col_ > 0 && col > col_) {
    const int gap = col - col_;
    bool same = gap <= 4;
    std::string run;
    for (int c = col_; same && c < col; ++c) {
      const Cell cell = v.get(row, c);
      if (cell != shadow_[Video::idx(row, c)] || cell.attr != attr_)
        same = false;
      else
        append_cp437_utf8(run, cell.ch);
    }
    std::string cuf = "\x1b[" + (gap > 1 ? std::to_string(gap) : std::string()) + "C";
    if (same && run.size() <= cuf.size()) {
      out += run;
      for (int c = col_; c < col; ++c) mixed_[std::size_t(Video::idx(row, c))] = false;  // rewritten exactly
    } else {
      out += cuf;
    }
  } else if (col == 1 && row == row_ + 1 && row_ > 0) {
    out += "\r\n";
  } else if (col == 1 && row == row_) {
    out += "\r";
  } else {
    out += "\x1b[";
    if (row != 1 || col != 1) {
      append_int(out, row);
      if (col != 1) out += ';', append_int(out, col);
    }
    out += 'H';
  }
  row_ = row;
  col_ = col;
}

void Renderer::put(int row, int col, Cell c, bool exact_cell, std::string& out) {
  sgr(c.attr, blank(c.ch) && !exact_cell, out);
  append_cp437_utf8(out, c.ch);
  const int i = Video::idx(row, col);
  shadow_[i] = c;
  mixed_[std::size_t(i)] = attr_ != c.attr;  // a blank left in the foreground in force
  // At the last column the cursor stays put (autowrap off); elsewhere it moves on.
  if (col < kCols)
    col_ = col + 1;
  else
    row_ = col_ = -1;
}

void Renderer::cursor(const Cursor& c, std::string& out) {
  const int shape = int(c.shape);
  if (c.visible && shape_ != shape) {
    if (cfg_.linux_console)
      out += shape == int(CursorShape::Block) ? "\x1b[?6c" : "\x1b[?2c";
    else
      out += shape == int(CursorShape::Block) ? "\x1b[1 q" : "\x1b[3 q";
    shape_ = shape;
  }
  if (c.visible && Video::in_range(c.row, c.col)) {
    if (row_ != c.row || col_ != c.col) {
      out += "\x1b[";
      append_int(out, c.row);
      out += ';';
      append_int(out, c.col);
      out += 'H';
      row_ = c.row;
      col_ = c.col;
    }
  }
  const int vis = c.visible && Video::in_range(c.row, c.col);
  if (visible_ != vis) {
    out += vis ? "\x1b[?25h" : "\x1b[?25l";
    visible_ = vis;
  }
}

void Renderer::full(const Video& v, std::string& out) {
  // Clearing blanks whatever lies beyond 80x25 on a larger terminal.
  out += "\x1b[0m\x1b[H\x1b[2J";
  attr_ = -1;
  row_ = col_ = 1;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      move_to(r, c, v, out);
      put(r, c, v.get(r, c), Video::idx(r, c) == cursor_cell(v), out);
    }
  known_ = true;
}

void Renderer::render(Video& v, std::string& out) {
  if (too_small()) {
    if (!small_shown_ || !known_) {
      std::string msg = std::string(kTooSmall).substr(0, cols_ > 0 ? std::size_t(cols_) : 0);
      out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + msg;
      small_shown_ = known_ = true;
      row_ = col_ = attr_ = visible_ = -1;
    }
    return;
  }
  if (small_shown_) small_shown_ = known_ = false;
  if (v.full_redraw || !known_) {
    out += "\x1b[?2026h";
    full(v, out);
    cursor(v.cursor, out);
    out += "\x1b[?2026l";
    v.full_redraw = false;
    return;
  }
  const auto& cells = v.cells();
  const int under = cursor_cell(v);
  bool hid = false;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      const int i = Video::idx(r, c);
      if (cells[i] == shadow_[i]) continue;
      if (!hid && visible_ == 1) out += "\x1b[?25l", visible_ = 0, hid = true;  // no cursor flicker
      move_to(r, c, v, out);
      put(r, c, cells[i], i == under, out);
    }
  // An unchanged blank under the cursor that still has another foreground gets its own.
  if (under >= 0 && mixed_[std::size_t(under)]) {
    const int r = v.cursor.row, c = v.cursor.col;
    move_to(r, c, v, out);
    put(r, c, cells[std::size_t(under)], true, out);
  }
  cursor(v.cursor, out);
}

}  // namespace platform
