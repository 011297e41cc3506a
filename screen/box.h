// Frame rows of the double-line boxes, built at compile time so a screen table can name them as
// text items. Code page 437: C9 CD BB top, BA sides, C8 CD BC bottom, C4 single line, B0-B2 shades.
// The side rows of the menu boxes hold character 0 inside: a cell that shows empty but is not the
// blank the menu and bar tests look for.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "screen/definition.h"

namespace screen {

namespace cp437 {
constexpr char kTopLeft = char(0xC9), kHoriz = char(0xCD), kTopRight = char(0xBB), kVert = char(0xBA),
               kBottomLeft = char(0xC8), kBottomRight = char(0xBC), kTeeLeft = char(0xCC),
               kTeeRight = char(0xB9), kSingleTeeLeft = char(0xC7), kSingleTeeRight = char(0xB6),
               kSingle = char(0xC4), kLightShade = char(0xB0), kMediumShade = char(0xB1),
               kDarkShade = char(0xB2), kBlock = char(0xDB);
}  // namespace cp437

// A fixed run of N bytes usable as a text item.
template <std::size_t N>
struct Row {
  std::array<char, N> c{};
  constexpr std::string_view view() const { return {c.data(), N}; }
  constexpr operator std::string_view() const { return view(); }
};

// first, N-2 times fill, last.
template <std::size_t N>
constexpr Row<N> edge(char first, char fill, char last) {
  static_assert(N >= 2);
  Row<N> r;
  for (auto& ch : r.c) ch = fill;
  r.c[0] = first;
  r.c[N - 1] = last;
  return r;
}

template <std::size_t N>
constexpr Row<N> run(char fill) {
  Row<N> r;
  for (auto& ch : r.c) ch = fill;
  return r;
}

// a then b, blank-padded (or cut) to N characters: a text item put together from constants.
template <std::size_t N>
constexpr Row<N> text_row(std::string_view a, std::string_view b = {}) {
  Row<N> r = run<N>(' ');
  std::size_t k = 0;
  for (char ch : a)
    if (k < N) r.c[k++] = ch;
  for (char ch : b)
    if (k < N) r.c[k++] = ch;
  return r;
}

template <std::size_t N>
constexpr Row<N> box_top() {
  return edge<N>(cp437::kTopLeft, cp437::kHoriz, cp437::kTopRight);
}
template <std::size_t N>
constexpr Row<N> box_bottom() {
  return edge<N>(cp437::kBottomLeft, cp437::kHoriz, cp437::kBottomRight);
}
// Side row; `inside` is 0 for the menu boxes, a blank where the frame is drawn over blanks.
template <std::size_t N>
constexpr Row<N> box_side(char inside = '\0') {
  return edge<N>(cp437::kVert, inside, cp437::kVert);
}
// A divider across the box, double (CC CD B9) or single (C7 C4 B6).
template <std::size_t N>
constexpr Row<N> box_divider() {
  return edge<N>(cp437::kTeeLeft, cp437::kHoriz, cp437::kTeeRight);
}
template <std::size_t N>
constexpr Row<N> box_single_divider() {
  return edge<N>(cp437::kSingleTeeLeft, cp437::kSingle, cp437::kSingleTeeRight);
}

// The rows as variables, for frames that functions put together (their items point at them).
template <std::size_t N>
inline constexpr Row<N> kBoxTop = box_top<N>();
template <std::size_t N, char Inside = ' '>
inline constexpr Row<N> kBoxSide = box_side<N>(Inside);
template <std::size_t N>
inline constexpr Row<N> kBoxDivider = box_divider<N>();
template <std::size_t N>
inline constexpr Row<N> kBoxSingleDivider = box_single_divider<N>();
template <std::size_t N>
inline constexpr Row<N> kBoxBottom = box_bottom<N>();

// The items of a plain frame of W columns by `rows` at the top left of a screen, first in its
// items: the top row, the side rows as repeat group 1, the bottom row; in `hue`, or in the colour
// already on screen when `hue` is kHueBeneath.
constexpr int kHueBeneath = -1;
template <std::size_t W, char Inside = ' '>
constexpr std::array<Item, 4> frame_items(int rows, int hue) {
  const bool inherit = hue == kHueBeneath;
  const auto h = std::uint8_t(inherit ? 0 : hue);
  return {{
      {.kind = Text, .row = 1, .col = 1, .hue = h, .inherit = inherit, .text = kBoxTop<W>},
      {.kind = Repeat, .repeat = {.down = std::int8_t(rows - 2), .across = 1, .row_step = 1}},
      {.kind = Text,
       .row = 2,
       .col = 1,
       .hue = h,
       .inherit = inherit,
       .group = 1,
       .text = kBoxSide<W, Inside>},
      {.kind = Text, .row = std::int8_t(rows), .col = 1, .hue = h, .inherit = inherit, .text = kBoxBottom<W>},
  }};
}

// Draws a double-line frame of `rows` by N cells over blanks through put(row, col, text), which
// decides the colours: the boxes the framework draws at run time (STOP box, halt window, help
// message) come from the same rows as the screens' frames.
template <std::size_t N, class Put>
void put_frame(Put&& put, int row, int col, int rows) {
  put(row, col, kBoxTop<N>.view());
  for (int r = 1; r < rows - 1; ++r) put(row + r, col, kBoxSide<N>.view());
  put(row + rows - 1, col, kBoxBottom<N>.view());
}

static_assert(box_top<23>().view().size() == 23 && box_top<23>().c[22] == cp437::kTopRight);
static_assert(box_side<23>().c[1] == '\0' && box_side<23>().c[22] == cp437::kVert);

}  // namespace screen
