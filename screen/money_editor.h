// The money editor of money fields (the phone ledger's amounts): amounts are typed as people write
// them. Digits before a "." are the units, at most two after it: 100 is 100.00, 112.3 is 112.30,
// .5 is 0.50. A third decimal, a second "." or a digit past the picture's whole digits is refused;
// Backspace takes back the last character typed, the "." included. While it is typed the field
// shows the amount as typed, its point where the picture has it; completed, with all its decimals.
// "-" and "+" (keypad too) make the amount negative or positive and complete the field, as in
// number fields. Until something is typed, text() gives the held value exactly as it came.
#pragma once

#include "screen/editor.h"

namespace screen {

class MoneyEditor final : public Editor {
 public:
  MoneyEditor(const Picture& pic, std::string held, FieldAttrs attrs);

  EditResult key(int code) override;
  bool finish() override;
  std::string text() const override;
  std::string visible() const override;
  int cursor() const override;
  bool insert_mode() const override { return true; }
  bool changed() const override;

 private:
  int whole_digits() const { return pic_.width - pic_.decimals - 2; }
  int point_cell() const { return pic_.width - pic_.decimals - 1; }
  // The amount typed as one digit per digit position of the picture.
  std::string digits() const;
  void begin();  // the first key typed after entering the field: the amount is typed anew
  void restore() override;

  Picture pic_;
  FieldAttrs attrs_;
  std::string held_;
  std::string orig_digits_;
  bool orig_negative_ = false;
  std::string whole_, decimals_;  // as typed
  bool point_ = false, negative_ = false;
  bool typing_ = false;  // something was typed since the field was entered (or Esc restarted it)
  bool done_ = false;    // completed: the field shows the amount with all its decimals
};

}  // namespace screen
