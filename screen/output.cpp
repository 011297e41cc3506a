// Screen output of one station: text, blanks, scrolling, the cursor, the speaker, and the help key.
// Everything writes the video cells; a forced hue overrides every colour.
#include <algorithm>
#include <cctype>

#include "screen/box.h"
#include "screen/saved_area.h"
#include "screen/text.h"
#include "screen/ui.h"

namespace screen {

using platform::Cell;
using platform::kCols;
using platform::kRows;

// ---- output ----

void Ui::put_text(int row, int col, std::string_view text, std::uint8_t attr) {
  const std::uint8_t a = attr_of(attr);
  for (int c = 0; c < int(text.size()); ++c)
    video().put(row, col + c, {std::uint8_t(text[std::size_t(c)]), a});
}

void Ui::put_attr(int row, int col, int n, std::uint8_t attr) {
  for (int c = 0; c < n; ++c) video().put_attr(row, col + c, attr);
}

// Packs a text attribute: the colour in bits 0 to 3, the background in bits 4 to 6, and the 16 of
// fg in bit 7. So fg 14 on bg 1 gives 0x1E, and fg 30 on bg 1 gives 0x9E.
void Ui::force_hue(int fg, int bg) {
  forced_ = std::uint8_t((fg & 15) | ((bg & 7) << 4) | ((fg & 16) ? 0x80 : 0));
}

void Ui::force_hue(const HueArgs& a) {
  if (a.border) border_ = *a.border;
  // Giving one of the two colours forces both, the other falling back to 7 or 0; a border alone
  // leaves the hue as it was.
  if (a.fg || a.bg) force_hue(a.fg.value_or(7), a.bg.value_or(0));
}

void Ui::blank_area(int row, int col, int rows, int cols) {
  row = std::clamp(row, 1, kRows);
  col = std::clamp(col, 1, kCols);
  // A size of zero or less, or one that passes the edge, means up to the edge: rows 0 from row 20
  // blanks everything from row 20 down.
  if (rows <= 0 || row + rows - 1 > kRows) rows = kRows - row + 1;
  if (cols <= 0 || col + cols - 1 > kCols) cols = kCols - col + 1;
  auto& v = video();
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c) {
      Cell cell = v.get(r, c);
      v.put(r, c, {' ', forced_ ? *forced_ : cell.attr});
    }
  // Remembered for show_value, which falls back on this position when it is given none.
  active = {row, col, cols};
}

// Row and column fall back on the active area separately, each when zero or less. The cells keep
// the colours they have unless a hue is forced.
void Ui::show_value(int row, int col, std::string_view value) {
  if (row <= 0) row = active.row;
  if (col <= 0) col = active.col;
  auto& v = video();
  for (int c = 0; c < int(value.size()); ++c) {
    Cell cell = v.get(row, col + c);
    v.put(row, col + c, {std::uint8_t(value[std::size_t(c)]), forced_ ? *forced_ : cell.attr});
  }
  active = {row, col, int(value.size())};
}

void Ui::show_value(int row, int col, const VarRef& value, const Picture& pic) {
  std::string text = format(pic, value);
  if (pic.kind == PictureKind::Text) text = pad(text, pic.width);
  show_value(row, col, text);
}

void Ui::place_cursor(int row, int col) {
  auto& c = video().cursor;
  c.row = row;
  c.col = col;
  c.visible = true;
  c.shape = platform::CursorShape::Underline;
}

void Ui::hide_cursor() { video().cursor.visible = false; }

void Ui::scroll_area(int row, int col, int rows, int cols, int n) {
  // A count of 0 or beyond 25 either way scrolls up by one line. Otherwise a positive n moves the
  // contents up and a negative n moves them down.
  if (n == 0 || n > 25 || n < -25) n = 1;
  auto& v = video();
  const std::uint8_t blank_attr = forced_ ? *forced_ : v.get(row, col).attr;
  auto line = [&](int from, int to) {
    for (int c = col; c < col + cols; ++c) v.put(to, c, v.get(from, c));
  };
  if (n > 0) {
    for (int r = row; r < row + rows; ++r) {
      if (r + n < row + rows)
        line(r + n, r);
      else
        for (int c = col; c < col + cols; ++c) v.put(r, c, {' ', forced_ ? blank_attr : v.get(r, c).attr});
    }
  } else {
    const int m = -n;
    // Scrolling down runs from the bottom for the same reason.
    for (int r = row + rows - 1; r >= row; --r) {
      if (r - m >= row)
        line(r - m, r);
      else
        for (int c = col; c < col + cols; ++c) v.put(r, c, {' ', forced_ ? blank_attr : v.get(r, c).attr});
    }
  }
  active = {row, col, cols};
}

void Ui::sound_beep(int frequency, int hundredths) {
  // A negative frequency makes no sound: it switches sounds on or off by whether hundredths is
  // nonzero.
  if (frequency < 0) {
    sounds_ = hundredths != 0;
    return;
  }
  if (!sounds_) return;
  // Below 100 the call is a rest of that length. With sounds off the rests are skipped too, so a
  // tune takes no time at all.
  if (frequency < 100)
    clock.sleep_ms(hundredths * 10);
  else
    speaker.tone(frequency, hundredths);
}

void Ui::set_help(std::string_view file, std::string_view topic) {
  help_file_ = std::string(file);
  help_topic_.clear();
  for (char c : topic.substr(0, 8)) help_topic_ += char(std::toupper(static_cast<unsigned char>(c)));
}

// ---- keys and help ----

namespace {

// Cuts and upper-cases a topic just as set_help does, and also drops trailing blanks.
std::string topic_key(std::string_view t) {
  std::string k;
  for (char c : t.substr(0, 8)) k += char(std::toupper(static_cast<unsigned char>(c)));
  while (!k.empty() && k.back() == ' ') k.pop_back();
  return k;
}

}  // namespace

void Ui::help_message(std::string_view text) {
  constexpr int kRow = 9, kCol = 20, kH = 3, kW = 40;
  constexpr std::uint8_t kAttr = 0x4F;
  const SavedArea saved(video(), kRow, kCol, kH, kW);
  put_frame<kW>([&](int row, int col, std::string_view s) { put_text(row, col, s, kAttr); }, kRow, kCol, kH);
  // Longer messages are cut to the 38 cells inside the frame.
  const std::string_view shown = text.substr(0, kW - 2);
  put_text(kRow + 1, kCol + 1 + centre_offset(int(shown.size()), kW - 2, OddBlank::After), shown, kAttr);
  sound_beep();
  // Read straight from the console, so the key that dismisses the message is dropped: it does not
  // become last_key_, and F1 here cannot open another message.
  console.read_key();
}

// Callers see F1 or Shift-F1 only when no topic is found; otherwise the message is shown and the
// loop waits for another key.
int Ui::read_field_key(std::string_view field_topic) {
  for (;;) {
    const int k = console.read_key();
    if (k == platform::key::F1 || k == platform::key::ShiftF1) {
      std::string_view topic = field_topic;
      // The field's own topic comes first, then that of the top window, then the one given to
      // set_help.
      if (blank(topic) && has_window()) topic = top().def->help;
      std::string t = blank(topic) ? help_topic_ : topic_key(topic);
      if (!blank(t)) {
        // No screen of this program gives a topic, so the viewer never gets further than its
        // messages: a topic is only ever reported missing.
        if (help_file_.empty())
          help_message("No help is available");
        else if (!files || !files->exists(help_file_))
          help_message("Help file cannot be found");
        else
          help_message("No help for this topic can be found");
        continue;
      }
    }
    last_key = k;
    return k;
  }
}

}  // namespace screen
