// The picture editor: digits through a picture's template in adding and overwrite mode.
#include "screen/picture_editor.h"

#include "platform/keys.h"

namespace screen {

PictureEditor::PictureEditor(const Picture& pic, std::string held, FieldAttrs attrs, bool& global_insert,
                             int century_pivot)
    : pic_(pic),
      tmpl_(cell_template(pic)),
      attrs_(attrs),
      global_insert_(global_insert),
      held_(std::move(held)),
      start_adding_(attrs.insert      ? true
                    : attrs.overwrite ? false
                                      : global_insert),
      adding_(start_adding_),
      century_pivot_(century_pivot) {
  // Records where each '#' sits and which run of digits it belongs to; a new group starts whenever
  // a literal separates two digit positions. For "(###) ###-####" cells_ becomes
  // 1,2,3,6,7,8,10,11,12,13 and groups_ 0,0,0,1,1,1,2,2,2,2.
  for (int i = 0; i < int(tmpl_.size()); ++i) {
    if (tmpl_[std::size_t(i)] != '#') continue;
    const bool follows = !cells_.empty() && cells_.back() == i - 1;
    groups_.push_back(cells_.empty() ? 0 : groups_.back() + (follows ? 0 : 1));
    cells_.push_back(i);
  }
  orig_digits_ = digits_ = read_digits(pic, held_, &orig_negative_);
  // A minus on a zero value is dropped in both copies, so that the editor does not start out as
  // changed.
  negative_ = orig_negative_ = orig_negative_ && !zero();
  // A held text of another length is redrawn from its digits, because text() hands held_ out
  // unaltered while nothing has changed.
  if (int(held_.size()) != pic.width) held_ = show_digits(pic_, digits_, negative_);
  // Must come after cells_ and adding_ are set: home() is the last digit position in adding mode
  // and the first in overwrite mode.
  pos_ = home();
}

// The comparison is by digits and sign, so typing the original digits again also gives the held
// text back.
std::string PictureEditor::text() const { return changed() ? show_digits(pic_, digits_, negative_) : held_; }

void PictureEditor::restore() {
  digits_ = orig_digits_;
  negative_ = orig_negative_;
  adding_ = start_adding_;
  fresh_ = true;
  pos_ = home();
}

// In adding mode the first digit replaces the old value: 00042 with 7 typed becomes 00007, and a
// following 3 makes 00073. Clearing comes before the test of the first position, so a full held
// value does not block a new entry.
EditResult PictureEditor::digit(char d) {
  const int last = count() - 1;
  if (adding_) {
    if (fresh_) digits_.assign(std::size_t(count()), '0'), negative_ = false;
    // A 0 in the first position is free: the digits move left over it.
    if (digits_[0] != '0') return EditResult::Refused;
    digits_ = digits_.substr(1) + d;
    fresh_ = false;
    pos_ = last;
    return attrs_.auto_advance && digits_[0] != '0' ? EditResult::Complete : EditResult::Continue;
  }
  // Without auto-advance the cursor stays on the last position, and the next digit typed replaces
  // the one there.
  digits_[std::size_t(pos_)] = d;
  fresh_ = false;
  if (pos_ < last)
    ++pos_;
  else if (attrs_.auto_advance)
    return EditResult::Complete;
  return EditResult::Continue;
}

// A sign ends the field at once. In five positions 01234 can turn negative, but 12345 is refused
// before anything changes; money is not tested, as its picture has a sign place of its own.
EditResult PictureEditor::sign(bool negative) {
  // A number that fills every position has no place left for its "-".
  if (negative && pic_.kind == PictureKind::Number && digits_[0] != '0') return EditResult::Refused;
  negative_ = negative && !zero();
  fresh_ = false;
  return EditResult::Complete;
}

// The program-wide insert mode is left as it was, and fresh_ too, since moving changes no digit.
EditResult PictureEditor::move(int pos) {
  pos_ = pos;
  adding_ = false;
  return EditResult::Continue;
}

// Group numbers never decrease along the positions, so the first match is the group's leftmost
// digit. A group before the first or after the last matches nothing and is refused.
EditResult PictureEditor::group_start(int group) {
  for (int i = 0; i < count(); ++i)
    if (groups_[std::size_t(i)] == group) return move(i);
  return EditResult::Refused;
}

// The search starts just right of the cursor's cell. In the phone pattern "-" typed in the area
// code is found at cell 9, and the cursor goes to cell 10, digit position 6.
EditResult PictureEditor::literal(char c) {
  const std::size_t at = tmpl_.find(c, std::size_t(cells_[std::size_t(pos_)]) + 1);
  if (at == std::string::npos) return EditResult::Refused;
  for (int i = 0; i < count(); ++i)
    if (cells_[std::size_t(i)] > int(at)) return move(i);
  return EditResult::Refused;
}

EditResult PictureEditor::key(int code) {
  namespace key = platform::key;
  const int last = count() - 1;
  // Without digit positions the code below would index empty vectors, so just these four keys get
  // through to common_key.
  if (cells_.empty() && code != key::Enter && code != key::Down && code != key::Esc && code != key::Up)
    return EditResult::Refused;
  if (const auto r = common_key(code)) return *r;
  switch (code) {
    case key::KpPlus:
      return signed_kind() ? sign(false) : EditResult::Complete;
    case key::KpMinus:
      return signed_kind() ? sign(true) : EditResult::Complete;
    case key::Left:
      return pos_ == 0 ? EditResult::Refused : move(pos_ - 1);
    case key::Right:
      if (pos_ < last) return move(pos_ + 1);
      return attrs_.auto_advance ? EditResult::Complete : EditResult::Refused;
    case key::Home:
      pos_ = home();
      return EditResult::Continue;
    case key::End:
      return move(last);
    case key::Tab: {
      const EditResult r = group_start(groups_[std::size_t(pos_)] + 1);
      return r == EditResult::Refused && attrs_.auto_advance ? EditResult::Complete : r;
    }
    case key::ShiftTab:
      return group_start(groups_[std::size_t(pos_)] - 1);
    case key::Ins:
      adding_ = !adding_;
      // A field that forces its mode keeps the program-wide one as it was.
      if (!attrs_.insert && !attrs_.overwrite) global_insert_ = adding_;
      pos_ = home();
      return EditResult::Continue;
    case key::Backspace:
      if (adding_) {
        // Takes the last digit away and moves the rest right: 00123 becomes 00012.
        digits_ = '0' + digits_.substr(0, std::size_t(last));
      } else {
        if (pos_ == 0) return EditResult::Refused;
        digits_[std::size_t(--pos_)] = '0';
      }
      fresh_ = false;
      return EditResult::Continue;
    case key::CtrlHome:
      digits_.assign(std::size_t(count()), '0');
      negative_ = fresh_ = false;
      pos_ = home();
      return EditResult::Continue;
    case key::CtrlEnd:
      // Zeroes the digits from the cursor to the end: 12345 with the cursor on the 3 becomes
      // 12000.
      digits_.replace(std::size_t(pos_), std::string::npos, std::size_t(count() - pos_), '0');
      fresh_ = false;
      return EditResult::Continue;
    default:
      break;
  }
  // A blank is the digit 0, so the blank between the pattern's groups is not a literal to jump on.
  if (code == ' ' || (code >= '0' && code <= '9')) return digit(code == ' ' ? '0' : char(code));
  if (signed_kind() && (code == '+' || code == '-')) return sign(code == '-');
  if (code > ' ' && code <= 255 && code != '#' && code != '$' && tmpl_.find(char(code)) != std::string::npos)
    return literal(char(code));
  return EditResult::Refused;
}

bool PictureEditor::finish() {
  // Required means that some digit is not zero, so a blank date passes the date test below but
  // fails here.
  if (attrs_.required && zero()) return false;
  // An impossible date (month 13, day 32) is not taken: the field stays open for correction.
  return pic_.kind != PictureKind::Date || shown_date(text(), century_pivot_) >= 0;
}

}  // namespace screen
