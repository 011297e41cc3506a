// PC text attributes: bits 0-3 foreground, 4-6 background, 7 blink. The reverse swaps the low three
// bits of foreground and background; blink stays, the old foreground's intensity is lost.
#pragma once

#include <cstdint>

namespace screen {

constexpr std::uint8_t reverse(std::uint8_t a) {
  return std::uint8_t(((a & 7) << 4) | ((a >> 4) & 7) | (a & 0x80));
}
static_assert(reverse(0x1F) == 0x71 && reverse(0x6F) == 0x76 && reverse(0x9F) == 0xF1);

// Colour flags shared by screens and items.
struct Hue {
  bool inherit = false;  // take the colour in force (screen) or beneath the first cell (item)
  bool blink = false;
  bool bright = false;
  bool reverse = false;
};

// The reverse flag swaps the colours but, unlike the reverse above, leaves the blink and
// intensity bits where they are, so bright and reverse together give a bright foreground.
constexpr std::uint8_t apply(std::uint8_t a, const Hue& h) {
  if (h.blink) a |= 0x80;
  if (h.bright) a |= 0x08;
  if (h.reverse) a = std::uint8_t(reverse(a) | (a & 0x08));
  return a;
}
static_assert(apply(0x1E, {.reverse = true}) == 0x69 &&
              apply(0x17, {.bright = true, .reverse = true}) == 0x79);

}  // namespace screen
