// Fuzz target: the options-file reader. Anything but a file that starts with the signature and has
// the whole body leaves every default; a valid file gives settings within their ranges.
#pragma once

#include <cstring>
#include <string_view>

#include "fuzz/check.h"
#include "platform/options.h"

namespace fuzz {

inline int options_target(const std::uint8_t* data, std::size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  platform::Settings s = platform::parse_options(file);
  const platform::Settings defaults;
  bool valid = size >= 4 + platform::kOptionsBody && std::memcmp(data, platform::kOptionsSignature, 4) == 0;
  FUZZ_CHECK(s.from_file == valid);
  if (!valid) {
    FUZZ_CHECK(s.translate == defaults.translate);
    FUZZ_CHECK(s.esc_timeout_ms == defaults.esc_timeout_ms);
    FUZZ_CHECK(s.sound == defaults.sound);
    FUZZ_CHECK(s.colours == defaults.colours);
    return 0;
  }
  FUZZ_CHECK(s.esc_timeout_ms >= 10 && s.esc_timeout_ms <= 2000);
  FUZZ_CHECK(s.colours == platform::ColourMode::Auto || s.colours == platform::ColourMode::Sixteen ||
             s.colours == platform::ColourMode::Truecolor || s.colours == platform::ColourMode::Palette256);
  for (int c = 1; c < 256; ++c) FUZZ_CHECK(s.translate[std::size_t(c)] != 0);
  return 0;
}

}  // namespace fuzz
