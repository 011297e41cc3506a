// Pause fields show their prompt and wait for one key.
#include <vector>

#include "screen/field_runners.h"

namespace screen {

namespace key = platform::key;

Outcome run_pause(FieldRun& f) {
  if (f.completion()) return Outcome::Complete;
  auto& v = f.ui.video();
  const std::string_view prompt = f.item.text;
  std::vector<platform::Cell> under;
  for (int c = 0; c < int(prompt.size()); ++c) under.push_back(v.get(f.row, f.col + c));
  f.ui.put_text(f.row, f.col, prompt, f.win.normal[std::size_t(f.state.item)]);
  const int k = f.ui.read_field_key(f.item.help);
  for (int c = 0; c < int(prompt.size()); ++c) v.put(f.row, f.col + c, under[std::size_t(c)]);
  if (f.ui.alerted(k)) return Outcome::Alert;
  if (k == key::Esc || k == key::Up) return Outcome::Backward;
  return Outcome::Complete;
}

}  // namespace screen
