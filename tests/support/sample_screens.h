// Sample video contents shared by the renderer tests and the terminal benchmarks.
#pragma once

#include <string>

#include "platform/video.h"

namespace testsupport {

// Menu item n (1-6) of a 20-cell wide menu at column 30, in the given attribute.
inline void menu_item(platform::Video& v, int n, std::uint8_t attr) {
  const std::string text = " MENU ITEM NUMBER " + std::to_string(n) + " ";
  for (int i = 0; i < 20; ++i) v.put(4 + 2 * n, 30 + i, {std::uint8_t(text[i]), attr});
}

// A form over a table: a double frame, twenty rows of three coloured columns with a bar, and a
// two-coloured status line.
inline platform::Video busy_screen() {
  platform::Video v;
  v.clear(0x17);
  for (int c = 1; c <= 80; ++c) v.put(1, c, {0xCD, 0x1E}), v.put(24, c, {0xCD, 0x1E});
  for (int r = 1; r <= 24; ++r) v.put(r, 1, {0xBA, 0x1E}), v.put(r, 80, {0xBA, 0x1E});
  for (int r = 3; r <= 22; ++r)
    for (int c = 2; c <= 79; ++c) {
      const int col = (c - 2) / 26;
      const std::uint8_t attr = r == 9 ? 0x70 : col == 0 ? 0x1F : col == 1 ? 0x1E : 0x1B;
      const std::uint8_t ch = c % 7 == 0 ? ' ' : c % 26 == 0 ? 0xB3 : std::uint8_t('A' + (r * c) % 26);
      v.put(r, c, {ch, attr});
    }
  for (int c = 1; c <= 80; ++c)
    v.put(25, c, {std::uint8_t(c % 9 ? 'a' + c % 26 : ' '), std::uint8_t(c < 40 ? 0x30 : 0x4F)});
  return v;
}

}  // namespace testsupport
