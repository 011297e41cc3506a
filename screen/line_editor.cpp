// The line editor: insert and overwrite typing, undo, cursor movement and horizontal scrolling.
#include "screen/line_editor.h"

#include <algorithm>
#include <cstdlib>

#include "platform/keys.h"
#include "screen/text.h"

namespace screen {

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
// Blanks and "+" do not pass, so a number field refuses Space and the keypad plus; blanks get in
// only through the editing keys.
bool number_char(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E'; }

}  // namespace

// A width of at least 1 keeps text_ from ever being empty, which last_blank() relies on. When both
// mode attributes are set, insert wins; with neither, the program-wide mode applies.
LineEditor::LineEditor(const Picture& pic, std::string held, FieldAttrs attrs, bool& global_insert,
                       bool number_var)
    : width_(std::max<int>(pic.width, 1)),
      attrs_(attrs),
      global_insert_(global_insert),
      number_var_(number_var),
      insert_(attrs.insert      ? true
              : attrs.overwrite ? false
                                : global_insert),
      text_(std::move(held)) {
  if (len() < width_) text_.resize(std::size_t(width_), ' ');
  // Taken after the padding, so that filling up a short value does not count as a change.
  orig_ = text_;
}

// pos may equal len(), the place after the last character; scrolling then goes by the last
// character. With width 10 and scroll 0, moving to 12 sets scroll to 3, which puts the cursor in
// the last cell.
void LineEditor::move_to(int pos) {
  pos_ = pos;
  const int shown = std::min(pos, len() - 1);
  if (shown < scroll_) scroll_ = shown;
  if (shown >= scroll_ + width_) scroll_ = shown - width_ + 1;
}

void LineEditor::restore() {
  text_ = orig_;
  pos_ = scroll_ = 0;
}

EditResult LineEditor::at_end() {
  if (!attrs_.auto_advance) return EditResult::Refused;
  return EditResult::Complete;
}

// The length of the text never changes: an insertion drops the last character and is therefore
// refused unless that one is blank. Upper-casing comes before the number test, so a typed "e" can
// be kept as "E".
EditResult LineEditor::type(char c) {
  if (attrs_.upper && is_lower(c)) c = char(c - 32);
  if (number_var_ && !number_char(c)) return EditResult::Refused;
  if (pos_ >= len()) return EditResult::Refused;
  if (insert_) {
    if (!last_blank()) return EditResult::Refused;
    text_.insert(std::size_t(pos_), 1, c);
    text_.pop_back();
  } else {
    text_[std::size_t(pos_)] = c;
  }
  move_to(pos_ + 1);
  return pos_ == len() && attrs_.auto_advance ? EditResult::Complete : EditResult::Continue;
}

EditResult LineEditor::key(int code) {
  namespace key = platform::key;
  const int n = len();
  // Keys that common_key answers never reach the switch.
  if (const auto r = common_key(code)) return *r;
  switch (code) {
    case key::KpPlus:
      return type('+');
    case key::KpMinus:
      return type('-');
    case key::ShiftSpace:
      return type(' ');
    case key::Backspace:
      if (pos_ == 0) return EditResult::Refused;
      // Insert mode pulls the rest of the text left; overwrite mode only blanks the character, so
      // what follows keeps its place.
      if (insert_) {
        text_.erase(std::size_t(pos_ - 1), 1);
        text_.push_back(' ');
      } else {
        text_[std::size_t(pos_ - 1)] = ' ';
      }
      move_to(pos_ - 1);
      return EditResult::Continue;
    case key::Del:
      if (pos_ >= n) return EditResult::Refused;
      text_.erase(std::size_t(pos_), 1);
      text_.push_back(' ');
      return EditResult::Continue;
    // Opens a blank at the cursor in either mode, without moving the cursor; like an insertion it
    // needs a blank at the end to drop.
    case key::KpStar:
      if (pos_ >= n || !last_blank()) return EditResult::Refused;
      text_.insert(std::size_t(pos_), 1, ' ');
      text_.pop_back();
      return EditResult::Continue;
    case key::Ins:
      insert_ = !insert_;
      // A field that forces its mode keeps the program-wide one as it was.
      if (!attrs_.insert && !attrs_.overwrite) global_insert_ = insert_;
      return EditResult::Continue;
    case key::Left:
      if (pos_ == 0) return EditResult::Refused;
      move_to(pos_ - 1);
      return EditResult::Continue;
    case key::Right:
      if (pos_ >= n - 1) return at_end();
      move_to(pos_ + 1);
      return EditResult::Continue;
    case key::Tab:
      if (pos_ >= n - 1) return at_end();
      // Tab stops are the multiples of 8, counted from 0: from 5 to 8, from 8 to 16, but no
      // farther than the last character.
      move_to(std::min((pos_ / 8 + 1) * 8, n - 1));
      return EditResult::Continue;
    case key::ShiftTab:
      if (pos_ == 0) return EditResult::Refused;
      // Taking 1 off first makes a cursor on a stop go to the one before: 8 goes to 0, 9 goes to
      // 8.
      move_to((std::min(pos_, n - 1) - 1) / 8 * 8);
      return EditResult::Continue;
    case key::Home:
      // The first press goes to the left edge of the visible part, the next to the start of the
      // text.
      if (pos_ != scroll_)
        move_to(scroll_);
      else
        move_to(0);
      return EditResult::Continue;
    case key::End: {
      const int target = int(text_.find_last_not_of(' ') + 1);  // npos + 1 == 0 for a blank text
      const int last_visible = scroll_ + width_ - 1;
      // Text that runs on past the window takes two presses. With width 10, scroll 0 and target
      // 25, the first stops at 9 and the second goes to 25, scrolling to 16.
      move_to(target > last_visible && pos_ != last_visible ? last_visible : target);
      return EditResult::Continue;
    }
    case key::CtrlLeft: {
      // Skips the blanks before the cursor, then the word before them, and so lands on the first
      // letter of a word, or on 0.
      int i = std::min(pos_, n);
      while (i > 0 && text_[std::size_t(i - 1)] == ' ') --i;
      while (i > 0 && text_[std::size_t(i - 1)] != ' ') --i;
      if (i == pos_) return EditResult::Refused;
      move_to(i);
      return EditResult::Continue;
    }
    case key::CtrlRight: {
      int i = pos_;
      while (i < n && text_[std::size_t(i)] != ' ') ++i;
      while (i < n && text_[std::size_t(i)] == ' ') ++i;
      // No later word starts here, so the cursor stays where it is.
      if (i >= n) return EditResult::Refused;
      move_to(i);
      return EditResult::Continue;
    }
    case key::CtrlHome:
      text_.assign(std::size_t(n), ' ');
      // orig_ is left alone, so restore() can still bring the cleared text back.
      pos_ = scroll_ = 0;
      return EditResult::Continue;
    case key::CtrlEnd:
      if (pos_ < n) text_.replace(std::size_t(pos_), std::string::npos, std::size_t(n - pos_), ' ');
      return EditResult::Continue;
    case key::CtrlBackslash: {
      // An upper-case field has no use for the switch of case. Elsewhere the cursor moves on over
      // other characters too, and even an auto-advance field is not completed at its end.
      if (attrs_.upper || pos_ >= n) return EditResult::Refused;
      char& c = text_[std::size_t(pos_)];
      if (is_lower(c))
        c = char(c - 32);
      else if (is_upper(c))
        c = char(c + 32);
      move_to(pos_ + 1);
      return EditResult::Continue;
    }
    default:
      if (code >= 32 && code <= 255) return type(char(code));
      return EditResult::Refused;
  }
}

bool LineEditor::finish() {
  // Justifying comes before the required test, so the text stays shifted even when the field is
  // then refused.
  if (attrs_.left_justify) {
    const std::size_t first = text_.find_first_not_of(' ');
    if (first != std::string::npos && first > 0) {
      text_.erase(0, first);
      text_.append(first, ' ');
    }
    pos_ = scroll_ = 0;
  }
  if (!attrs_.required) return true;
  // A required number must differ from zero: "0.00" is refused just like a blank field.
  if (number_var_) return std::strtod(text_.c_str(), nullptr) != 0;
  return !blank(text_);
}

}  // namespace screen
