// The three record files' layouts: every field's byte image in its record buffer, the keys and
// the key values built from a buffer. Key values compare byte by byte as unsigned values, which
// gives the keys' order (letters a-z count as A-Z; numbers by value, negative first).
//
// Field types: LONG  4 bytes, least significant first (every LONG here is a date as a day number)
//              DECIMAL(i,d)  signed packed decimal in (i+d)/2+1 bytes (platform/values.h)
//              STRING(n)  n characters, blank-padded, no terminator
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/values.h"

namespace data {

enum class FieldType : std::uint8_t { String = 1, Decimal = 2, Long = 3 };

// A field of a record buffer. Screens bind an entry field to `buffer + offset` with the same type,
// width and digits (screen::VarRef::string / decimal / long_int).
struct Field {
  std::string_view name;  // "LNAME"
  int offset;
  FieldType type;
  int width;         // bytes
  int digits = 0;    // DECIMAL: i + d
  int decimals = 0;  // DECIMAL: d

  static constexpr Field string(std::string_view n, int off, int w) { return {n, off, FieldType::String, w}; }
  static constexpr Field decimal(std::string_view n, int off, int i, int d) {
    return {n, off, FieldType::Decimal, platform::decimal_bytes(i + d), i + d, d};
  }
  static constexpr Field long_int(std::string_view n, int off) { return {n, off, FieldType::Long, 4}; }
  constexpr int end() const { return offset + width; }

  // STRING: the characters as they stand. DECIMAL: value in units of the last digit. LONG: value.
  std::string text(const std::uint8_t* rec) const {
    return std::string(reinterpret_cast<const char*>(rec + offset), std::size_t(width));
  }
  void set_text(std::uint8_t* rec, std::string_view s) const {
    for (int i = 0; i < width; ++i)
      rec[offset + i] = i < int(s.size()) ? std::uint8_t(s[std::size_t(i)]) : ' ';
  }
  std::int64_t number(const std::uint8_t* rec) const {
    return type == FieldType::Long ? platform::long_get(rec + offset)
                                   : platform::decimal_get(rec + offset, digits);
  }
  void set_number(std::uint8_t* rec, std::int64_t v) const {
    if (type == FieldType::Long)
      platform::long_put(rec + offset, std::int32_t(v));
    else
      platform::decimal_put(rec + offset, digits, v);
  }
};

inline constexpr int kMaxComponents = 4;
inline constexpr int kMaxKeys = 8;

struct KeyDef {
  std::string_view name;           // "USER_KEY"
  int components[kMaxComponents];  // field indexes into the file's field table
  int ncomponents;
  int length;       // bytes of the key value
  bool duplicates;  // false: a value occurs at most once
};

struct FileDef {
  std::string_view file_name;  // "BBSUSERS.DAT"
  std::string_view prefix;     // "BBS"
  int record_length;
  std::span<const Field> fields;
  std::span<const KeyDef> keys;
  bool create = true;  // the file may be created by the program
  bool reuse = true;   // deleted slots are reused by later additions
};

// BBSPHONE.DAT: phone bills and payments.
namespace phn {
inline constexpr Field BILLDATE = Field::long_int("BILLDATE", 0);
inline constexpr Field INVOICE = Field::decimal("INVOICE", 4, 11, 0);
inline constexpr Field BILLAMOUNT = Field::decimal("BILLAMOUNT", 10, 5, 2);
inline constexpr Field PAIDDATE = Field::long_int("PAIDDATE", 14);
inline constexpr Field AMOUNTPAID = Field::decimal("AMOUNTPAID", 18, 5, 2);
inline constexpr Field PHONEBAL = Field::decimal("PHONEBAL", 22, 5, 2);
inline constexpr Field HOWPAID = Field::string("HOWPAID", 26, 5);
inline constexpr Field CHECKNUM = Field::decimal("CHECKNUM", 31, 5, 0);
inline constexpr Field kFields[] = {BILLDATE,   INVOICE,  BILLAMOUNT, PAIDDATE,
                                    AMOUNTPAID, PHONEBAL, HOWPAID,    CHECKNUM};
inline constexpr int kRecordLength = 34;
inline constexpr KeyDef kKeys[] = {
    {"BILL_KEY", {0, 1}, 2, 10, true},
    {"PAID_KEY", {3, 7}, 2, 7, true},
};
inline constexpr int BILL_KEY = 0, PAID_KEY = 1;
}  // namespace phn

// BBSUSERS.DAT: the board's users.
namespace bbs {
inline constexpr Field LNAME = Field::string("LNAME", 0, 20);
inline constexpr Field FNAME = Field::string("FNAME", 20, 20);
inline constexpr Field ADDR1 = Field::string("ADDR1", 40, 30);
inline constexpr Field ADDR2 = Field::string("ADDR2", 70, 30);
inline constexpr Field CITY = Field::string("CITY", 100, 20);
inline constexpr Field STATE = Field::string("STATE", 120, 2);
inline constexpr Field ZIP = Field::decimal("ZIP", 122, 5, 0);
inline constexpr Field HOMENUM = Field::decimal("HOMENUM", 125, 11, 0);
inline constexpr Field OTHERNUM = Field::decimal("OTHERNUM", 131, 11, 0);
inline constexpr Field SYSOP = Field::string("SYSOP", 137, 1);
inline constexpr Field BBSNAME = Field::string("BBSNAME", 138, 35);
inline constexpr Field BBSNUM = Field::decimal("BBSNUM", 173, 11, 0);
inline constexpr Field SECLVL = Field::decimal("SECLVL", 179, 5, 0);
inline constexpr Field FIRSTCALL = Field::long_int("FIRSTCALL", 182);
inline constexpr Field SUBDATE = Field::long_int("SUBDATE", 186);
inline constexpr Field kFields[] = {LNAME,    FNAME, ADDR1,   ADDR2,  CITY,   STATE,     ZIP,    HOMENUM,
                                    OTHERNUM, SYSOP, BBSNAME, BBSNUM, SECLVL, FIRSTCALL, SUBDATE};
inline constexpr int kRecordLength = 190;
inline constexpr KeyDef kKeys[] = {
    {"USER_KEY", {0, 1}, 2, 40, true},
};
inline constexpr int USER_KEY = 0;
}  // namespace bbs

// BBSPRGMS.DAT: the program catalogue.
namespace prg {
inline constexpr Field PROGNAME = Field::string("PROGNAME", 0, 11);
inline constexpr Field FILESIZE = Field::decimal("FILESIZE", 11, 9, 0);
inline constexpr Field DESCRIPT1 = Field::string("DESCRIPT1", 16, 40);
inline constexpr Field DESCRIPT2 = Field::string("DESCRIPT2", 56, 40);
inline constexpr Field DESCRIPT3 = Field::string("DESCRIPT3", 96, 40);
inline constexpr Field DESCRIPT4 = Field::string("DESCRIPT4", 136, 40);
inline constexpr Field DRIVEID = Field::string("DRIVEID", 176, 1);
inline constexpr Field DIRECTORY = Field::string("DIRECTORY", 177, 20);
inline constexpr Field MEDIA = Field::string("MEDIA", 197, 8);
inline constexpr Field FLOPPYLABLE = Field::string("FLOPPYLABLE", 205, 10);
inline constexpr Field kFields[] = {PROGNAME,  FILESIZE, DESCRIPT1, DESCRIPT2, DESCRIPT3,
                                    DESCRIPT4, DRIVEID,  DIRECTORY, MEDIA,     FLOPPYLABLE};
inline constexpr int kRecordLength = 215;
inline constexpr KeyDef kKeys[] = {
    {"PROG_KEY", {0}, 1, 11, false},
    {"FSIZE_KEY", {1}, 1, 5, true},
};
inline constexpr int PROG_KEY = 0, FSIZE_KEY = 1;
}  // namespace prg

inline constexpr FileDef kPhoneFile{"BBSPHONE.DAT", "PHN", phn::kRecordLength, phn::kFields, phn::kKeys};
inline constexpr FileDef kUsersFile{"BBSUSERS.DAT", "BBS", bbs::kRecordLength, bbs::kFields, bbs::kKeys};
inline constexpr FileDef kProgramsFile{"BBSPRGMS.DAT", "PRG", prg::kRecordLength, prg::kFields, prg::kKeys};

// The fields lie end to end without gaps and fill the record; each key's length is the sum of its
// components' widths.
constexpr bool layout_is_sound(const FileDef& f) {
  int off = 0;
  for (const Field& fld : f.fields) {
    if (fld.offset != off) return false;
    off = fld.end();
  }
  if (off != f.record_length) return false;
  for (const KeyDef& k : f.keys) {
    int len = 0;
    for (int c = 0; c < k.ncomponents; ++c) len += f.fields[std::size_t(k.components[c])].width;
    if (len != k.length) return false;
  }
  return true;
}
static_assert(layout_is_sound(kPhoneFile) && layout_is_sound(kUsersFile) && layout_is_sound(kProgramsFile));
static_assert(phn::CHECKNUM.offset == 31 && phn::CHECKNUM.width == 3 && phn::INVOICE.width == 6);
static_assert(bbs::SUBDATE.offset == 186 && bbs::SECLVL.offset == 179 && bbs::BBSNUM.offset == 173);
static_assert(prg::FLOPPYLABLE.offset == 205 && prg::FILESIZE.width == 5 && prg::DRIVEID.offset == 176);

inline constexpr int kMaxKeyLength = 64;

// Writes the key value of key k of file f, built from record `rec`, into out (k.length bytes).
void build_key_value(const FileDef& f, const KeyDef& k, const std::uint8_t* rec, std::uint8_t* out);
std::string key_value(const FileDef& f, int key, const std::uint8_t* rec);
// The same into out, reusing its room.
void key_value_into(const FileDef& f, int key, const std::uint8_t* rec, std::string& out);

// CLEAR: n = 0 blanks and zeros, n = 1 the highest value of every field, n = -1 the lowest.
void clear_field(const Field& fld, std::uint8_t* rec, int n);
void clear_record(const FileDef& f, std::uint8_t* rec, int n);

}  // namespace data
