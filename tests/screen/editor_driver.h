// Drives an editor with a key sequence the way the field loop does, counting the beeps.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keys.h"
#include "screen/editor.h"

namespace editors_test {

namespace key = platform::key;
using screen::EditResult;
using screen::FieldAttrs;
using screen::Picture;

// A key sequence written as typed text and key codes: Keys{"123", key::Esc}.
struct Keys {
  std::vector<int> codes;
  Keys() = default;
  Keys(std::initializer_list<std::variant<int, const char*>> parts) {
    for (const auto& p : parts) {
      if (const int* k = std::get_if<int>(&p))
        codes.push_back(*k);
      else
        for (unsigned char c : std::string_view(std::get<const char*>(p))) codes.push_back(c);
    }
  }
};

struct Outcome {
  EditResult last = EditResult::Continue;  // the result of the last key
  int beeps = 0;
};

// Presses the keys in turn; stops early when the field is left (completed or moved backward).
inline Outcome press(screen::Editor& ed, const Keys& keys) {
  Outcome out;
  for (int k : keys.codes) {
    out.last = ed.key(k);
    if (out.last == EditResult::Refused) ++out.beeps;
    if (out.last == EditResult::Complete || out.last == EditResult::Backward) break;
  }
  return out;
}

// The field attributes of this program's forms.
constexpr FieldAttrs kTextForm = screen::form_field_attrs(Picture::text(20));
constexpr FieldAttrs kNumberForm = screen::form_field_attrs(Picture::number(6));
constexpr FieldAttrs kDateForm = screen::form_field_attrs(Picture::date());
static_assert(kTextForm.upper && kTextForm.left_justify && kTextForm.overwrite && !kTextForm.insert);
static_assert(kNumberForm.insert && kNumberForm.num_lock && !kNumberForm.overwrite);
static_assert(kDateForm.overwrite && kDateForm.num_lock && !kDateForm.insert);
static_assert(screen::form_field_attrs(Picture::pattern("(###) ###-####")).insert);
constexpr FieldAttrs kInsert{.insert = true};
constexpr FieldAttrs kOverwrite{.overwrite = true};

inline const char* name(EditResult r) {
  switch (r) {
    case EditResult::Continue:
      return "Continue";
    case EditResult::Refused:
      return "Refused";
    case EditResult::Complete:
      return "Complete";
    case EditResult::Backward:
      return "Backward";
  }
  return "?";
}

}  // namespace editors_test
