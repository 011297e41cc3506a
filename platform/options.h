// The options file OPTIONS.CTL: optional framework settings, read once at start-up from the
// current directory. A file that does not start with the signature 86 A7 00 00 followed by at
// least 1,359 readable bytes is ignored whatever it holds; without it every default stands.
//
// Layout after the signature (offsets into the 1,359-byte body; the rest is reserved):
//   off  size  meaning
//     0   256  character translation table for typed characters: entry c replaces character c
//              (1-255); an entry of 0 leaves that character as typed (so a zeroed table is none)
//   256     2  Esc timeout in ms, little-endian; 0 = the default (key::kEscTimeoutMs), else clamped
//   to 10..2000 258     1  bit 0 set: sounds off 259     1  colours: 0 = from COLORTERM, 1 = 16-colour SGR, 2
//   = 24-bit
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace platform {

inline constexpr std::uint8_t kOptionsSignature[4] = {0x86, 0xA7, 0x00, 0x00};
inline constexpr std::size_t kOptionsBody = 1359;
inline constexpr std::size_t kOptTranslate = 0, kOptEscTimeout = 256, kOptSound = 258, kOptColours = 259;
static_assert(kOptColours < kOptionsBody);

enum class ColourMode : std::uint8_t { Auto, Sixteen, Truecolor };

struct Settings {
  std::array<std::uint8_t, 256> translate = identity();  // applied to keys 1-255 as typed
  int esc_timeout_ms = key::kEscTimeoutMs;
  bool sound = true;
  ColourMode colours = ColourMode::Auto;
  bool from_file = false;  // a valid options file was read

  static constexpr std::array<std::uint8_t, 256> identity() {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = std::uint8_t(i);
    return t;
  }
};

// A typed key after the translation table: characters 1-255 are replaced, other keys kept.
inline int translate_key(const Settings& s, int code) {
  return code >= 1 && code <= 255 ? s.translate[code] : code;
}

// Settings from the whole content of an options file (defaults when it is not a valid one).
Settings parse_options(std::string_view file);
// Reads and parses the file; a missing or unreadable file gives the defaults. Never writes.
Settings read_options(const std::string& path = "OPTIONS.CTL");

}  // namespace platform
