// Reading OPTIONS.CTL. Only the signature and the length decide whether the file counts.
#include "platform/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix_open.h"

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
  // Anything but a regular file (a FIFO that would block, a device, a link) counts as absent.
  const int fd = posix::open_regular(path, O_RDONLY);
  if (fd < 0) return {};
  std::string data(sizeof kOptionsSignature + kOptionsBody, '\0');
  std::size_t n = 0;
  while (n < data.size()) {
    const ssize_t r = ::read(fd, data.data() + n, data.size() - n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    n += std::size_t(r);
  }
  ::close(fd);
  data.resize(n);
  return parse_options(data);
}

}  // namespace platform
