// Placeholder until the framework lands: a title line, Esc ends.
#include "app/orlevan.h"

#include "platform/keys.h"

namespace app {

void ORLEVAN(const Services& s) {
  auto& v = s.console.video();
  v.clear(0x1F);
  const char* title = "ORLEVAN - press Esc to leave";
  for (int i = 0; title[i]; ++i) v.put(12, 27 + i, {static_cast<std::uint8_t>(title[i]), 0x1F});
  while (s.console.read_key() != platform::key::Esc) {
  }
}

}  // namespace app
