// Minimal editors and pictures so the framework links before the real ones land. Replaced whole.
#include <algorithm>

#include "platform/keys.h"
#include "screen/editor.h"

namespace screen {

// An unbound variable shows as blanks of the picture's width, while string text comes back at its
// own length, unpadded.
std::string format(const Picture& pic, const VarRef& var) {
  if (!var.bound()) return std::string(pic.width, ' ');
  if (var.type == VarType::String) return var.text();
  return format_number(pic, var.number());
}

std::string format_number(const Picture& pic, std::int64_t value) {
  std::string s = std::to_string(value);
  // Too wide a number becomes asterisks: at width 3, 1234 gives "***" and 42 gives " 42". This
  // check also keeps the padding count below from going negative.
  if (int(s.size()) > pic.width) return std::string(pic.width, '*');
  return std::string(pic.width - s.size(), ' ') + s;
}

void store(const Picture&, std::string_view held, const VarRef& var) {
  if (!var.bound()) return;
  if (var.type == VarType::String) return var.set_text(held);
  std::int64_t v = 0;
  // Blanks and separators are skipped, so "1,234" stores 1234 and an all-blank text stores 0.
  for (char c : held)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  var.set_number(v);
}

namespace {

class StubEditor final : public Editor {
 public:
  StubEditor(const Picture& pic, std::string held) : pic_(pic), text_(std::move(held)), orig_(text_) {
    // Pads up to the picture's width but never cuts, so a longer held value keeps its tail
    // although visible() shows only the first cells.
    text_.resize(std::max<std::size_t>(text_.size(), pic.width), ' ');
  }
  EditResult key(int k) override {
    namespace key = platform::key;
    if (k == key::Enter || k == key::Down) return EditResult::Complete;
    if (k == key::Esc || k == key::Up) return EditResult::Backward;
    // Typing overwrites in place and pos_ only moves forward; once it reaches the end of the text,
    // further characters are refused.
    if (k >= 32 && k < 256 && pos_ < int(text_.size())) {
      text_[std::size_t(pos_++)] = char(k);
      return EditResult::Continue;
    }
    return EditResult::Refused;
  }
  bool finish() override { return true; }
  std::string text() const override { return text_; }
  std::string visible() const override { return text_.substr(0, pic_.width); }
  // After the last cell is typed pos_ equals the width, so the cursor is held on the final cell.
  int cursor() const override { return std::min(pos_, pic_.width - 1); }
  bool insert_mode() const override { return false; }
  bool changed() const override { return text_ != orig_; }

 private:
  Picture pic_;
  // text_ must stay declared before orig_, which is initialised from it.
  std::string text_, orig_;
  int pos_ = 0;
};

}  // namespace

std::unique_ptr<Editor> Editor::make(const Picture& pic, std::string held, FieldAttrs, bool&, bool) {
  return std::make_unique<StubEditor>(pic, std::move(held));
}

}  // namespace screen
