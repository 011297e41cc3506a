// The PC's stored value representations, shared by the record layouts and the screen pictures:
// LONG (signed 32-bit, least significant byte first) and DECIMAL(i,d) (signed packed decimal:
// a sign half-byte, 0 positive / 8 negative, then the i+d digits, most significant first, in
// (i+d)/2+1 bytes). Example: DECIMAL(5,2) 12345.67 is 01 23 45 67, -0.5 is 80 00 00 50.
#pragma once

#include <cstdint>

namespace platform {

constexpr int decimal_bytes(int digits) { return digits / 2 + 1; }
static_assert(decimal_bytes(7) == 4 && decimal_bytes(11) == 6 && decimal_bytes(5) == 3 &&
              decimal_bytes(9) == 5);

inline std::int32_t long_get(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24);
}
inline void long_put(std::uint8_t* p, std::int32_t v) {
  auto u = std::uint32_t(v);
  p[0] = std::uint8_t(u), p[1] = std::uint8_t(u >> 8), p[2] = std::uint8_t(u >> 16),
  p[3] = std::uint8_t(u >> 24);
}

// The value of a packed decimal of `digits` digits (i+d) as an integer in units of its last digit
// (12345.67 in DECIMAL(5,2) gives 1234567). A half-byte above 9 reads as 9.
inline std::int64_t decimal_get(const std::uint8_t* p, int digits) {
  const int n = decimal_bytes(digits);
  std::int64_t v = 0;
  // Half-bytes: index 0 is the sign, then 2*n - 1 digit places of which the last `digits` count.
  for (int h = 1; h < 2 * n; ++h) {
    int d = (h & 1) ? (p[h / 2] & 0x0F) : (p[h / 2] >> 4);
    if (h < 2 * n - digits) continue;
    v = v * 10 + (d > 9 ? 9 : d);
  }
  return (p[0] & 0x80) ? -v : v;
}

// Stores v (in units of the last digit), keeping its last `digits` digits.
inline void decimal_put(std::uint8_t* p, int digits, std::int64_t v) {
  const int n = decimal_bytes(digits);
  const bool neg = v < 0;
  std::uint64_t u = neg ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
  for (int i = 0; i < n; ++i) p[i] = 0;
  for (int h = 2 * n - 1; h >= 1 && h >= 2 * n - digits; --h) {
    int d = int(u % 10);
    u /= 10;
    if (h & 1)
      p[h / 2] |= std::uint8_t(d);
    else
      p[h / 2] |= std::uint8_t(d << 4);
  }
  if (neg && !(v == 0)) p[0] |= 0x80;
}

// The largest magnitude a DECIMAL of `digits` digits holds (all digits 9).
constexpr std::int64_t decimal_max(int digits) {
  std::int64_t m = 0;
  for (int i = 0; i < digits; ++i) m = m * 10 + 9;
  return m;
}

}  // namespace platform
