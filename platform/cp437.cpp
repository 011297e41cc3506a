// Code page 437 <-> Unicode for the terminal: cells go out as UTF-8, typed UTF-8 comes back in.
#include "platform/cp437.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// (code point, code) pairs sorted by code point, for the way back.
struct Reverse {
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
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace platform
