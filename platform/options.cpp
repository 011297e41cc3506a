// Reading OPTIONS.CTL. Only the signature and the length decide whether the file counts.
#include "platform/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/posix_open.h"

namespace platform {

// Builds the program's settings from the bytes of an option file and from environment variables.
// read_options loads at most the signature and body and passes them to parse_options, which
// returns default settings for input it does not accept. read_environment collects its choices
// separately, and with_environment then lays them over the settings, so a colour mode chosen there
// wins over the file's.
Settings parse_options(std::string_view file) {
  Settings s;
  if (file.size() < sizeof kOptionsSignature + kOptionsBody ||
      std::memcmp(file.data(), kOptionsSignature, sizeof kOptionsSignature) != 0)
    return s;
  const auto* b = reinterpret_cast<const std::uint8_t*>(file.data()) + sizeof kOptionsSignature;
  // A zero entry keeps the default translation of that character; character 0 is never remapped.
  for (int c = 1; c < 256; ++c)
    if (b[kOptTranslate + c]) s.translate[c] = b[kOptTranslate + c];
  // Low byte first: 2C 01 gives 300 ms. Zero keeps the default, while 5 is raised to 10 and 5000
  // cut to 2000.
  const int esc = b[kOptEscTimeout] | (b[kOptEscTimeout + 1] << 8);
  if (esc) s.esc_timeout_ms = std::clamp(esc, 10, 2000);
  s.sound = !(b[kOptSound] & 1);
  if (b[kOptColours] == 1) s.colours = ColourMode::Sixteen;
  if (b[kOptColours] == 2) s.colours = ColourMode::Truecolor;
  if (b[kOptColours] == 3) s.colours = ColourMode::Palette256;
  s.from_file = true;
  return s;
}

Settings read_options(const std::string& path) {
  // Anything but a regular file (a FIFO that would block, a device, a link) counts as absent.
  const int fd = posix::open_regular(path, O_RDONLY);
  if (fd < 0) return {};
  std::string data(sizeof kOptionsSignature + kOptionsBody, '\0');
  std::size_t n = 0;
  // A read may return fewer bytes than asked for, so it repeats until the buffer is full, the file
  // ends or an error occurs.
  while (n < data.size()) {
    const ssize_t r = ::read(fd, data.data() + n, data.size() - n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    n += std::size_t(r);
  }
  ::close(fd);
  // Without this, a short file would keep its zero padding and pass the length check in
  // parse_options.
  data.resize(n);
  return parse_options(data);
}

const Environment& process_environment() {
  static const Environment env = [](const char* name) -> const char* { return std::getenv(name); };
  return env;
}

EnvironmentChoices read_environment(const Environment& env) {
  EnvironmentChoices c;
  if (const char* v = env("ORLEVAN_COLOURS")) {
    const std::string_view s(v);
    if (s == "16")
      c.colours = ColourMode::Sixteen;
    else if (s == "256")
      c.colours = ColourMode::Palette256;
    else if (s == "24bit")
      c.colours = ColourMode::Truecolor;
    else
      c.problem = "ORLEVAN_COLOURS must be 16, 256 or 24bit";
  }
  if (const char* v = env("ORLEVAN_CENTURY_PIVOT")) {
    const std::string_view s(v);
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    // "07" gives 7; "7" is refused. Only the first problem found is kept.
    if (s.size() == 2 && digit(s[0]) && digit(s[1]))
      c.century_pivot = (s[0] - '0') * 10 + (s[1] - '0');
    else if (c.problem.empty())
      c.problem = "ORLEVAN_CENTURY_PIVOT must be two digits, 00 to 99";
  }
  if (const char* v = env(kPrintTimeoutVariable)) {
    const std::string_view s(v);
    int seconds = 0;
    // from_chars alone would accept a leading minus sign; a number too large for int is caught by
    // ec.
    const bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
    if (digits && ec == std::errc() && end == s.data() + s.size() && seconds >= 1 &&
        seconds <= Printer::kMaxPrintTimeout)
      c.print_timeout = seconds;
    else if (c.problem.empty())
      c.problem = "ORLEVAN_PRINT_TIMEOUT must be a whole number of seconds, 1 to 86400";
  }
  return c;
}

Settings with_environment(Settings s, const EnvironmentChoices& env) {
  if (env.colours != ColourMode::Auto) s.colours = env.colours;
  // Copied unconditionally, as parse_options sets no pivot that could be lost.
  s.century_pivot = env.century_pivot;
  return s;
}

}  // namespace platform
