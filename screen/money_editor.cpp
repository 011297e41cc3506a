// The money editor: an amount typed digit by digit, with its point where the user puts it.
#include "screen/money_editor.h"

#include "platform/keys.h"

namespace screen {

namespace {
bool all_zero(std::string_view d) { return d.find_first_not_of('0') == std::string_view::npos; }
}  // namespace

MoneyEditor::MoneyEditor(const Picture& pic, std::string held, FieldAttrs attrs)
    : pic_(pic), attrs_(attrs), held_(std::move(held)) {
  orig_digits_ = read_digits(pic_, held_, &orig_negative_);
  orig_negative_ = orig_negative_ && !all_zero(orig_digits_);
  if (int(held_.size()) != pic_.width) held_ = show_digits(pic_, orig_digits_, orig_negative_);
  restore();
}

void MoneyEditor::restore() {
  typing_ = point_ = false;
  negative_ = orig_negative_;
  // What Backspace takes back from before anything is typed: the amount as it is written.
  const std::string d = orig_digits_;
  const std::size_t first = d.find_first_not_of('0');
  const std::size_t units = std::size_t(whole_digits());
  whole_ = first < units ? d.substr(first, units - first) : std::string();
  decimals_ = d.substr(units);
}

void MoneyEditor::begin() {
  if (typing_) return;
  typing_ = true;
  whole_.clear();
  decimals_.clear();
  point_ = negative_ = false;
}

std::string MoneyEditor::digits() const {
  std::string d(std::size_t(whole_digits()) - whole_.size(), '0');
  d += whole_;
  d += decimals_;
  d.append(std::size_t(pic_.decimals) - decimals_.size(), '0');
  return d;
}

bool MoneyEditor::changed() const {
  return typing_ && (digits() != orig_digits_ || negative_ != orig_negative_);
}

std::string MoneyEditor::text() const { return changed() ? show_digits(pic_, digits(), negative_) : held_; }

std::string MoneyEditor::visible() const {
  if (!typing_ || done_) return text();
  // As typed: the whole digits end just before the picture's point, the rest follows.
  std::string s(std::size_t(pic_.width), ' ');
  const int at = point_cell() - int(whole_.size());
  s.replace(std::size_t(at), whole_.size(), whole_);
  if (point_) s.replace(std::size_t(point_cell()), 1 + decimals_.size(), "." + decimals_);
  // The sign just before the digits, shown as it is kept: an amount of nothing has none.
  if (negative_ && !all_zero(digits())) s[std::size_t(at - 1)] = '-';
  return s;
}

int MoneyEditor::cursor() const {
  if (!typing_) return pic_.width - 1;
  const int after = point_cell() + (point_ ? 1 + int(decimals_.size()) : 0);
  return after < pic_.width ? after : pic_.width - 1;
}

EditResult MoneyEditor::key(int code) {
  namespace key = platform::key;
  if (const auto r = common_key(code)) return *r;
  switch (code) {
    case key::KpPlus:
    case '+':
    case key::KpMinus:
    case '-': {
      const bool minus = code == key::KpMinus || code == '-';
      negative_ = minus && !all_zero(digits());
      typing_ = true;
      return EditResult::Complete;
    }
    case key::Backspace:
      // Before anything is typed it takes back the last character of the amount as written.
      if (!typing_) {
        typing_ = true;
        point_ = true;
      }
      if (!decimals_.empty())
        decimals_.pop_back();
      else if (point_)
        point_ = false;
      else if (!whole_.empty())
        whole_.pop_back();
      else
        return EditResult::Refused;
      return EditResult::Continue;
    case key::CtrlHome:
      begin();
      return EditResult::Continue;
    default:
      break;
  }
  if (code == '.') {
    begin();
    if (point_) return EditResult::Refused;
    point_ = true;
    return EditResult::Continue;
  }
  if (code >= '0' && code <= '9') {
    begin();
    if (point_) {
      if (int(decimals_.size()) >= pic_.decimals) return EditResult::Refused;
      decimals_ += char(code);
    } else {
      if (int(whole_.size()) >= whole_digits()) return EditResult::Refused;
      if (whole_ == "0") whole_.clear();  // a leading 0 gives way to the next digit
      whole_ += char(code);
    }
    return EditResult::Continue;
  }
  return EditResult::Refused;
}

bool MoneyEditor::finish() {
  if (attrs_.required && all_zero(digits())) return false;
  done_ = true;
  return true;
}

}  // namespace screen
