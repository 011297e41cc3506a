// Entry-field editors: the line editor for text pictures, the money editor for money and the
// picture editor for the others.
// An editor works on a copy of the field's held value (its display text) and never touches the
// bound variable; the field loop stores the text when the field completes. The field loop owns the
// screen: it draws `visible()` at the field, places the cursor at `cursor()`, beeps on Refused.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "screen/picture.h"

namespace screen {

struct FieldAttrs {
  bool upper = false;
  bool left_justify = false;
  bool insert = false;     // forces insert (adding) mode in this field
  bool overwrite = false;  // forces overwrite mode in this field
  bool num_lock = false;
  bool auto_advance = false;
  bool required = false;
};

// The attribute sets of this program's forms: text fields are upper case, left-justified and in
// overwrite mode; number, pattern and money fields in insert mode with Num Lock; date fields in
// overwrite mode with Num Lock. None is required or auto-advance.
inline constexpr FieldAttrs kTextFieldAttrs{.upper = true, .left_justify = true, .overwrite = true};
inline constexpr FieldAttrs kNumberFieldAttrs{.insert = true, .num_lock = true};
inline constexpr FieldAttrs kDateFieldAttrs{.overwrite = true, .num_lock = true};
constexpr FieldAttrs form_field_attrs(const Picture& pic) {
  switch (pic.kind) {
    case PictureKind::Text:
      return kTextFieldAttrs;
    case PictureKind::Date:
      return kDateFieldAttrs;
    case PictureKind::Number:
    case PictureKind::Pattern:
    case PictureKind::Money:
      return kNumberFieldAttrs;
    case PictureKind::None:
      break;
  }
  return {};
}

enum class EditResult : std::uint8_t {
  Continue,  // key taken, go on editing
  Refused,   // key refused: beep, nothing changed
  Complete,  // the field is completed (Enter, Down, auto-advance, + or - in numbers)
  Backward,  // the user moves backward out of the field (edit discarded)
};

class Editor {
 public:
  virtual ~Editor() = default;
  // Makes the editor for the picture. `global_insert` is the program-wide insert/overwrite mode,
  // which Ins toggles (restored by the field loop when the field is left if the field forces one).
  // `century_pivot`: typed two-digit years below it mean 20yy (screen::full_year).
  static std::unique_ptr<Editor> make(const Picture& pic, std::string held, FieldAttrs attrs,
                                      bool& global_insert, bool number_var = false, int century_pivot = 0);
  virtual EditResult key(int code) = 0;
  // Completion: applies left-justify; false when a required field is blank (the field loop then
  // flashes the field and goes on editing).
  virtual bool finish() = 0;
  virtual std::string text() const = 0;     // the whole edited text (the new held value)
  virtual std::string visible() const = 0;  // the field's `width` cells as they are to be shown
  virtual int cursor() const = 0;           // 0-based cell of the cursor inside the field
  virtual bool insert_mode() const = 0;     // shape of the cursor: insert (adding) or overwrite
  virtual bool changed() const = 0;

 protected:
  // The keys every editor takes alike: Enter and Down complete the field; Esc puts back the value
  // the field was entered with, or moves backward when nothing was changed; Up puts it back and
  // moves backward. nullopt for any other key.
  std::optional<EditResult> common_key(int code);
  // Puts back the value the field was entered with; editing starts again.
  virtual void restore() = 0;
};

}  // namespace screen
