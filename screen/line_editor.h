// The line editor of `text n` fields. It edits the whole held text, which may be longer than the
// field (the variable's full width); the field's `width` cells show a window of it that scrolls so
// that the cursor stays in view. The cursor stands on a character, or just after the last position
// once that one was typed (typing there is refused; the cell shown is the last one).
#pragma once

#include "screen/editor.h"

namespace screen {

class LineEditor final : public Editor {
 public:
  LineEditor(const Picture& pic, std::string held, FieldAttrs attrs, bool& global_insert, bool number_var);

  EditResult key(int code) override;
  bool finish() override;
  std::string text() const override { return text_; }
  std::string visible() const override { return text_.substr(std::size_t(scroll_), std::size_t(width_)); }
  int cursor() const override { return std::min(pos_, len() - 1) - scroll_; }
  bool insert_mode() const override { return insert_; }
  bool changed() const override { return text_ != orig_; }

 private:
  int len() const { return int(text_.size()); }
  bool last_blank() const { return text_.back() == ' '; }
  void move_to(int pos);  // places the cursor and scrolls it into view
  EditResult type(char c);
  EditResult at_end();  // Right or Tab at the end: complete an auto-advance field, else refuse
  void restore() override;

  int width_;
  FieldAttrs attrs_;
  bool& global_insert_;
  bool number_var_;
  bool insert_;
  std::string text_, orig_;
  int pos_ = 0, scroll_ = 0;
};

}  // namespace screen
