// Editor::make: text pictures get the line editor, money the money editor, every other picture the
// picture editor.
#include "screen/editor.h"

#include "platform/keys.h"
#include "screen/line_editor.h"
#include "screen/money_editor.h"
#include "screen/picture_editor.h"

namespace screen {

std::optional<EditResult> Editor::common_key(int code) {
  namespace key = platform::key;
  switch (code) {
    case key::Enter:
    case key::Down:
      return EditResult::Complete;
    case key::Esc:
      // The test has to come before restore(): the first Esc on an edited field undoes the edit
      // and stays, and the next one, finding nothing changed, leaves.
      if (!changed()) return EditResult::Backward;
      restore();
      return EditResult::Continue;
    case key::Up:
      restore();
      return EditResult::Backward;
    default:
      // Not a shared key, so the calling editor must handle it itself.
      return std::nullopt;
  }
}

std::unique_ptr<Editor> Editor::make(const Picture& pic, std::string held, FieldAttrs attrs,
                                     bool& global_insert, bool number_var, int century_pivot) {
  // An entry item with a variable but no picture also arrives here, since pass_through() covers
  // only those without either.
  if (pic.kind == PictureKind::Text || pic.kind == PictureKind::None)
    return std::make_unique<LineEditor>(pic, std::move(held), attrs, global_insert, number_var);
  // Money takes no reference to the shared insert mode.
  if (pic.kind == PictureKind::Money) return std::make_unique<MoneyEditor>(pic, std::move(held), attrs);
  return std::make_unique<PictureEditor>(pic, std::move(held), attrs, global_insert, century_pivot);
}

}  // namespace screen
