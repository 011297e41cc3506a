// The picture editor of number, date and pattern fields. It keeps one digit per digit
// position of the picture and a sign; literal characters stay in place and the cursor stands on
// digit positions only. Adding mode enters digits at the last position and moves the others left;
// overwrite mode replaces the digit under the cursor. Until something is changed, text() gives the
// held value exactly as it came (asterisks of a value too wide for the picture included).
#pragma once

#include <vector>

#include "screen/editor.h"

namespace screen {

class PictureEditor final : public Editor {
 public:
  PictureEditor(const Picture& pic, std::string held, FieldAttrs attrs, bool& global_insert,
                int century_pivot = 0);

  EditResult key(int code) override;
  bool finish() override;
  std::string text() const override;
  std::string visible() const override { return text(); }
  int cursor() const override { return cells_.empty() ? 0 : cells_[std::size_t(pos_)]; }
  bool insert_mode() const override { return adding_; }
  bool changed() const override { return digits_ != orig_digits_ || negative_ != orig_negative_; }

 private:
  int count() const { return int(cells_.size()); }
  bool zero() const { return digits_.find_first_not_of('0') == std::string::npos; }
  bool signed_kind() const { return pic_.kind == PictureKind::Number || pic_.kind == PictureKind::Money; }
  int home() const { return adding_ ? count() - 1 : 0; }
  void restore() override;
  EditResult digit(char d);
  EditResult sign(bool negative);
  EditResult move(int pos);  // to a digit position, in overwrite mode
  EditResult group_start(int group);
  EditResult literal(char c);

  Picture pic_;
  std::string tmpl_;
  std::vector<int> cells_;   // the cell of each digit position
  std::vector<int> groups_;  // the group of digits of each digit position
  FieldAttrs attrs_;
  bool& global_insert_;
  std::string held_, digits_, orig_digits_;
  bool negative_ = false, orig_negative_ = false;
  bool start_adding_, adding_;
  bool fresh_ = true;  // nothing changed since the field was entered (or Esc restarted it)
  int pos_ = 0;
  int century_pivot_;
};

}  // namespace screen
