// A reference to a bound variable: the bytes of a record-buffer field or of a procedure's own
// variable, with the stored type. Screens are static tables, so they name variables by slot; the
// procedure hands the framework the VarRefs for those slots when it opens its screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/values.h"

namespace screen {

enum class VarType : std::uint8_t { String, Decimal, Long, Short, Byte };

struct VarRef {
  VarType type = VarType::String;
  std::uint8_t* data = nullptr;
  int size = 0;      // bytes
  int digits = 0;    // Decimal: i + d
  int decimals = 0;  // Decimal: d

  static VarRef string(std::uint8_t* p, int n) { return {VarType::String, p, n, 0, 0}; }
  static VarRef string(char* p, int n) { return string(reinterpret_cast<std::uint8_t*>(p), n); }
  static VarRef decimal(std::uint8_t* p, int i, int d) {
    return {VarType::Decimal, p, platform::decimal_bytes(i + d), i + d, d};
  }
  static VarRef long_int(std::uint8_t* p) { return {VarType::Long, p, 4, 0, 0}; }

  bool bound() const { return data != nullptr; }
  bool is_number() const { return type != VarType::String; }

  // String: the n characters as they stand. Numbers: not used.
  std::string text() const { return std::string(reinterpret_cast<const char*>(data), std::size_t(size)); }
  // String: the text padded with blanks or cut to n.
  void set_text(std::string_view s) const {
    for (int i = 0; i < size; ++i) data[i] = i < int(s.size()) ? std::uint8_t(s[std::size_t(i)]) : ' ';
  }
  // Numbers: the value in units of the last decimal place (Decimal), or the integer.
  std::int64_t number() const {
    switch (type) {
      case VarType::Decimal:
        return platform::decimal_get(data, digits);
      case VarType::Long:
        return platform::long_get(data);
      case VarType::Short:
        return std::int16_t(data[0] | data[1] << 8);
      case VarType::Byte:
        return data[0];
      case VarType::String:
        break;
    }
    return 0;
  }
  void set_number(std::int64_t v) const {
    switch (type) {
      case VarType::Decimal:
        platform::decimal_put(data, digits, v);
        break;
      case VarType::Long:
        platform::long_put(data, std::int32_t(v));
        break;
      case VarType::Short:
        data[0] = std::uint8_t(v), data[1] = std::uint8_t(std::uint16_t(v) >> 8);
        break;
      case VarType::Byte:
        data[0] = std::uint8_t(v);
        break;
      case VarType::String:
        break;
    }
  }
};

}  // namespace screen
