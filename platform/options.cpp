// Reading OPTIONS.CTL. Only the signature and the length decide whether the file counts.
#include "platform/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

Settings parse_options(std::string_view file) {
  Settings s;
  if (file.size() < sizeof kOptionsSignature + kOptionsBody ||
      std::memcmp(file.data(), kOptionsSignature, sizeof kOptionsSignature) != 0)
    return s;
  const auto* b = reinterpret_cast<const std::uint8_t*>(file.data()) + sizeof kOptionsSignature;
  for (int c = 1; c < 256; ++c)
    if (b[kOptTranslate + c]) s.translate[c] = b[kOptTranslate + c];
  const int esc = b[kOptEscTimeout] | (b[kOptEscTimeout + 1] << 8);
  if (esc) s.esc_timeout_ms = std::clamp(esc, 10, 2000);
  s.sound = !(b[kOptSound] & 1);
  if (b[kOptColours] == 1) s.colours = ColourMode::Sixteen;
  if (b[kOptColours] == 2) s.colours = ColourMode::Truecolor;
  s.from_file = true;
  return s;
}

Settings read_options(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string data(sizeof kOptionsSignature + kOptionsBody, '\0');
  const std::size_t n = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  data.resize(n);
  return parse_options(data);
}

}  // namespace platform
