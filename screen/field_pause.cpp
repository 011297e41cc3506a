// Pause fields show their prompt and wait for one key.
#include "screen/field_runners.h"
#include "screen/saved_area.h"

namespace screen {

namespace key = platform::key;

Outcome run_pause(FieldRun& f) {
  // In a completion pass the field is done at once: no prompt is drawn and no key is read.
  if (f.completion()) return Outcome::Complete;
  const std::string_view prompt = f.item.text;
  SavedArea under(f.ui.video(), f.row, f.col, 1, int(prompt.size()));
  f.ui.put_text(f.row, f.col, prompt, f.win.normal[std::size_t(f.state.item)]);
  const int k = f.ui.read_field_key(f.item.help);
  under.put_back();
  // The alert test comes first, so an alerted Esc ends as Alert, not Backward.
  if (f.ui.alerted(k)) return Outcome::Alert;
  if (k == key::Esc || k == key::Up) return Outcome::Backward;
  return Outcome::Complete;
}

}  // namespace screen
