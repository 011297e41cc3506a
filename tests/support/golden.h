// Golden files: what a test produced, compared with tests/<area>/golden/<name>.txt. GOLDEN_UPDATE=1
// rewrites the files instead; review the diff before committing. Screens are kept as their 25x80
// characters (code page 437 shown as Unicode) and attributes (run-length hex), printouts as their
// text with each form feed shown as a "<FF>" line.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/video.h"

namespace golden {

// Code page 437, 0x80-0xFF; 0x00-0x1F show as control pictures, 0x7F as a house.
inline const char* const kHigh[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ",
    "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ",
    "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕",
    "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦",
    "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐",
    "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "␣",
};

inline std::string glyph(std::uint8_t c) {
  if (c >= 0x80) return kHigh[c - 0x80];
  if (c == 0x7F) return "⌂";
  if (c < 0x20) {  // U+2400 + c
    const unsigned u = 0x2400 + c;
    return {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))};
  }
  return std::string(1, char(c));
}

inline std::string dump(const platform::Video& v) {
  std::ostringstream o;
  for (int r = 1; r <= platform::kRows; ++r) {
    for (int c = 1; c <= platform::kCols; ++c) o << glyph(v.get(r, c).ch);
    o << '\n';
  }
  o << "--\n";
  char buf[16];
  for (int r = 1; r <= platform::kRows; ++r) {
    for (int c = 1; c <= platform::kCols;) {
      const std::uint8_t a = v.get(r, c).attr;
      int n = 1;
      while (c + n <= platform::kCols && v.get(r, c + n).attr == a) ++n;
      std::snprintf(buf, sizeof buf, "%s%02Xx%d", c == 1 ? "" : " ", a, n);
      o << buf;
      c += n;
    }
    o << '\n';
  }
  return o.str();
}

// Compares text with tests/<area>/golden/<name>.txt, or rewrites that file under GOLDEN_UPDATE=1.
inline void expect_file(const std::string& area, const std::string& name, const std::string& got) {
  const std::string path = std::string(ORLEVAN_SOURCE_DIR) + "/tests/" + area + "/golden/" + name + ".txt";
  if (const char* u = std::getenv("GOLDEN_UPDATE"); u && std::string(u) == "1") {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path << " (run with GOLDEN_UPDATE=1)";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(want.str(), got) << "differs from the golden file " << path;
}

inline void expect_screen(const platform::Video& v, const std::string& area, const std::string& name) {
  expect_file(area, name, dump(v));
}

// Form feeds shown as "<FF>" lines so the files stay readable.
inline std::string readable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\f')
      out += "<FF>\n";
    else
      out += c;
  }
  return out;
}

inline void expect_printout(const std::string& area, const std::string& name, const std::string& text) {
  expect_file(area, name, readable(text));
}

}  // namespace golden
