// The options file OPTIONS.CTL: optional framework settings, read once at start-up from the
// current directory. A file that does not start with the signature 86 A7 00 00 followed by at
// least 1,359 readable bytes is ignored whatever it holds; without it every default stands.
//
// Layout after the signature (offsets into the 1,359-byte body; the rest is reserved):
//   off  size  meaning
//     0   256  character translation table for typed characters: entry c replaces character c
//              (1-255); an entry of 0 leaves that character as typed (so a zeroed table is none)
//   256     2  Esc timeout in ms, little-endian; 0 = the default (key::kEscTimeoutMs), else
//              clamped to 10..2000
//   258     1  bit 0 set: sounds off
//   259     1  colours: 0 = chosen from the environment, 1 = 16-colour SGR, 2 = 24-bit,
//              3 = the 256-colour palette
//
// Two environment variables, read at start-up before anything else, go over the file:
//   ORLEVAN_COLOURS=16|256|24bit       the colour mode, whatever the terminal seems to have
//   ORLEVAN_CENTURY_PIVOT=YY (00-99)   a typed two-digit year below YY means 20yy, else 19yy
// and one more is read with them: ORLEVAN_PRINT_TIMEOUT=seconds (1-86400, unset: 60), how long a
// print command may run. A value that is not one of those stops the program before it opens any
// file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/keys.h"
#include "platform/printer.h"

namespace platform {

inline constexpr std::uint8_t kOptionsSignature[4] = {0x86, 0xA7, 0x00, 0x00};
inline constexpr std::size_t kOptionsBody = 1359;
inline constexpr std::size_t kOptTranslate = 0, kOptEscTimeout = 256, kOptSound = 258, kOptColours = 259;
static_assert(kOptColours < kOptionsBody);

// Auto: the richest mode the terminal's environment names (platform::choose_colours).
enum class ColourMode : std::uint8_t { Auto, Sixteen, Truecolor, Palette256 };

struct Settings {
  std::array<std::uint8_t, 256> translate = identity();  // applied to keys 1-255 as typed
  int esc_timeout_ms = key::kEscTimeoutMs;
  bool sound = true;
  ColourMode colours = ColourMode::Auto;
  int century_pivot = 0;   // typed two-digit years below it mean 20yy; 0: every one means 19yy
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

// The process environment as the program sees it: a variable's value, nullptr when it is unset.
// The program passes process_environment(); tests pass a table.
using Environment = std::function<const char*(const char*)>;
const Environment& process_environment();

// What the environment asks of the program (ORLEVAN_COLOURS, ORLEVAN_CENTURY_PIVOT,
// ORLEVAN_PRINT_TIMEOUT).
struct EnvironmentChoices {
  ColourMode colours = ColourMode::Auto;  // Auto: not asked
  int century_pivot = 0;
  int print_timeout = Printer::kDefaultPrintTimeout;  // seconds
  std::string problem = {};  // a value not allowed: the one line that says so; empty when all is well
};
EnvironmentChoices read_environment(const Environment& env);
// The settings of the options file with the environment's choices over them.
Settings with_environment(Settings s, const EnvironmentChoices& env);

}  // namespace platform
