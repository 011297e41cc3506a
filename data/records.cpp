// Key values and CLEAR over the record layouts.
#include "data/records.h"

#include <cstring>

namespace data {

void build_key_value(const FileDef& f, const KeyDef& k, const std::uint8_t* rec, std::uint8_t* out) {
  for (int c = 0; c < k.ncomponents; ++c) {
    const Field& fld = f.fields[std::size_t(k.components[c])];
    const std::uint8_t* p = rec + fld.offset;
    switch (fld.type) {
      case FieldType::String: {
        int i = 0;
        // Eight bytes at a time: of the bytes below 0x80, those from 'a' (0x61) to 'z' (0x7A) lose
        // their 0x20 bit. Adding 0x1F (0x05) to a byte's low seven bits sets its top bit exactly
        // when they are at least 'a' (past 'z'), and never carries into the next byte.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull, kTops = 0x80 * kOnes;
        for (; i + 8 <= fld.width; i += 8) {
          std::uint64_t v;
          std::memcpy(&v, p + i, 8);
          const std::uint64_t low = v & ~kTops;
          const std::uint64_t small = (low + 0x1F * kOnes) & ~(low + 0x05 * kOnes) & ~v & kTops;
          v ^= small >> 2;
          std::memcpy(out + i, &v, 8);
        }
        for (; i < fld.width; ++i) out[i] = (p[i] >= 'a' && p[i] <= 'z') ? std::uint8_t(p[i] - 32) : p[i];
        break;
      }
      case FieldType::Long:
        // Most significant byte first with the sign bit inverted: numeric order as byte order.
        out[0] = std::uint8_t(p[3] ^ 0x80), out[1] = p[2], out[2] = p[1], out[3] = p[0];
        break;
      case FieldType::Decimal:
        // Positive: the packed bytes with the top bit set; negative: every bit inverted, so that
        // larger magnitudes come first.
        if (p[0] & 0x80) {
          for (int i = 0; i < fld.width; ++i) out[i] = std::uint8_t(~p[i]);
        } else {
          for (int i = 0; i < fld.width; ++i) out[i] = p[i];
          out[0] |= 0x80;
        }
        break;
    }
    out += fld.width;
  }
}

std::string key_value(const FileDef& f, int key, const std::uint8_t* rec) {
  std::string s;
  key_value_into(f, key, rec, s);
  return s;
}

void key_value_into(const FileDef& f, int key, const std::uint8_t* rec, std::string& out) {
  const KeyDef& k = f.keys[std::size_t(key)];
  out.resize(std::size_t(k.length));
  build_key_value(f, k, rec, reinterpret_cast<std::uint8_t*>(out.data()));
}

void clear_field(const Field& fld, std::uint8_t* rec, int n) {
  std::uint8_t* p = rec + fld.offset;
  switch (fld.type) {
    case FieldType::String:
      for (int i = 0; i < fld.width; ++i) p[i] = n == 0 ? ' ' : n > 0 ? 0xFF : 0x00;
      break;
    case FieldType::Long:
      platform::long_put(p, n == 0 ? 0 : n > 0 ? 2147483647 : -2147483647);
      break;
    case FieldType::Decimal: {
      const std::int64_t m = platform::decimal_max(fld.digits);
      platform::decimal_put(p, fld.digits, n == 0 ? 0 : n > 0 ? m : -m);
      break;
    }
  }
}

void clear_record(const FileDef& f, std::uint8_t* rec, int n) {
  for (const Field& fld : f.fields) clear_field(fld, rec, n);
}

}  // namespace data
