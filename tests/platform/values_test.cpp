/*
 * Checks the stored form of numbers in both directions, packed decimals and 32-bit integers: a
 * value is put into bytes, compared with a known image and read back.
 */
#include "platform/values.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct DecimalCase {
  int digits;
  std::int64_t value;
  std::vector<std::uint8_t> bytes;
};

TEST(Values, PackedDecimalByteImages) {
  // A sign half-byte (0, or 8 for negative) comes before the digits: 7 digits make 8 halves, 4
  // bytes, so -50 is 8 0000050.
  const DecimalCase cases[] = {
      {7, 1234567, {0x01, 0x23, 0x45, 0x67}},  // DECIMAL(5,2) 12345.67
      {7, -50, {0x80, 0x00, 0x00, 0x50}},      // DECIMAL(5,2) -0.5
      {7, 9999999, {0x09, 0x99, 0x99, 0x99}},  // 99999.99
      {7, -9999999, {0x89, 0x99, 0x99, 0x99}},
      {5, 99999, {0x09, 0x99, 0x99}},                          // DECIMAL(5,0)
      {11, 1234567890, {0x00, 0x12, 0x34, 0x56, 0x78, 0x90}},  // DECIMAL(11,0): sign + 11 digits
      {9, 999999999, {0x09, 0x99, 0x99, 0x99, 0x99}},          // DECIMAL(9,0)
      {5, 0, {0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    // The 0xEE filling exposes a byte that decimal_put leaves unwritten.
    std::vector<std::uint8_t> b(platform::decimal_bytes(c.digits), 0xEE);
    platform::decimal_put(b.data(), c.digits, c.value);
    EXPECT_EQ(b, c.bytes) << c.value;
    EXPECT_EQ(platform::decimal_get(b.data(), c.digits), c.value);
  }
}

TEST(Values, LongIsLittleEndian) {
  std::uint8_t b[4];
  platform::long_put(b, 36528);
  // 36528 is 0x8EB0, low byte first.
  EXPECT_EQ(b[0], 0xB0);
  EXPECT_EQ(b[1], 0x8E);
  EXPECT_EQ(platform::long_get(b), 36528);
  platform::long_put(b, -2);
  EXPECT_EQ(platform::long_get(b), -2);
}

}  // namespace
