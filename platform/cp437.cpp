// Code page 437 <-> Unicode for the terminal: cells go out as UTF-8, typed UTF-8 comes back in.
#include "platform/cp437.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// (code point, code) pairs sorted by code point, for the way back.
struct Reverse {
  // Code 0 is left out, hence 255 pairs with code i at index i - 1 until the sort. That frees 0 to
  // mean "no such character".
  std::array<std::pair<char32_t, std::uint8_t>, 255> by_cp{};
  Reverse() {
    for (int i = 1; i < 256; ++i) by_cp[i - 1] = {kCp437[i], std::uint8_t(i)};
    std::sort(by_cp.begin(), by_cp.end());
  }
};

}  // namespace

std::uint8_t cp437_from_unicode(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return std::uint8_t(cp);
  static const Reverse r;
  // Paired with code 0, the key sorts before any entry with the same code point, so the search
  // cannot step past a match.
  auto it = std::lower_bound(r.by_cp.begin(), r.by_cp.end(), std::pair<char32_t, std::uint8_t>{cp, 0});
  return it != r.by_cp.end() && it->first == cp ? it->second : 0;
}

void append_cp437_utf8(std::string& out, std::uint8_t ch) {
  char32_t cp = kCp437[ch];
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    // Three bytes carry 16 bits, enough for code points up to U+FFFF: U+2588 goes out as E2 96 88.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

namespace {
// Gives 0 for bytes that cannot start a multi-byte sequence: continuation bytes, C0 and C1
// (overlong forms) and anything above F4.
int utf8_length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}
}  // namespace

// Returns the number of bytes used, 0 when the text ends before the character does, or -1 for
// malformed input. Use cp only when the result is positive.
int utf8_decode(std::string_view s, char32_t& cp) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s[0]) < 0x80) {
    cp = static_cast<unsigned char>(s[0]);
    return 1;
  }
  int n = utf8_length(static_cast<unsigned char>(s[0]));
  if (n == 0) return -1;
  // Strips the length marker from the lead byte: the mask is 1F for two bytes, 0F for three and 07
  // for four.
  cp = static_cast<unsigned char>(s[0]) & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if (std::size_t(i) >= s.size()) return 0;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  return n;
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) append_cp437_utf8(out, static_cast<std::uint8_t>(c));
  return out;
}

// On failure out keeps the part converted so far, and bad holds the character that has no code, or
// 0 for malformed or cut-off UTF-8.
bool utf8_to_cp437(std::string_view text, std::string& out, char32_t& bad) {
  out.clear();
  while (!text.empty()) {
    char32_t cp = 0;
    const int n = utf8_decode(text, cp);
    if (n <= 0) return bad = 0, false;
    const std::uint8_t ch = cp437_from_unicode(cp);
    if (ch == 0) return bad = cp, false;
    out += char(ch);
    text.remove_prefix(std::size_t(n));
  }
  return true;
}

}  // namespace platform
