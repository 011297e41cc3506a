// Editor::make: text pictures get the line editor, every other picture the picture editor.
#include "screen/editor.h"

#include "screen/line_editor.h"
#include "screen/picture_editor.h"

namespace screen {

std::unique_ptr<Editor> Editor::make(const Picture& pic, std::string held, FieldAttrs attrs,
                                     bool& global_insert, bool number_var, int century_pivot) {
  if (pic.kind == PictureKind::Text || pic.kind == PictureKind::None)
    return std::make_unique<LineEditor>(pic, std::move(held), attrs, global_insert, number_var);
  return std::make_unique<PictureEditor>(pic, std::move(held), attrs, global_insert, century_pivot);
}

}  // namespace screen
