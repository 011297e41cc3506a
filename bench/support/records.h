// Deterministic benchmark records of the users and catalogue layouts, and the key values the
// store orders them by (upper-cased strings, packed decimals with the sign bit flipped), so a
// second engine can index exactly the same order. Record i is a pure function of (seed, i).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {

enum class Layout { Users, Programs };

// One layout's record size and key widths: key 1 is the name key (duplicates allowed for users,
// unique for programs); programs also have key 2, the file size (duplicates allowed).
struct LayoutInfo {
  const char* name;
  int record_len;
  int keys;
  int key_len[2];
  bool unique[2];
};
const LayoutInfo& info(Layout l);

using Record = std::vector<std::uint8_t>;

class Generator {
 public:
  Generator(Layout layout, std::uint64_t seed);

  Layout layout() const { return layout_; }
  int record_len() const { return info(layout_).record_len; }

  // Fills rec (record_len bytes) with record number `index` (0-based; every index below 36^4
  // gives a distinct program name). The counter field starts at 0.
  void record(std::uint64_t index, std::uint8_t* rec) const;
  Record record(std::uint64_t index) const;

  // Gives rec the key fields of record `index`, leaving the other fields alone, so a PUT moves
  // the record to another place in the name key.
  void rename(std::uint64_t index, std::uint8_t* rec) const;

  // Blanks rec and sets the name field to a 1-3 letter prefix of a name the file holds, as
  // typed into the locator (random case).
  void locator_prefix(std::mt19937_64& rng, std::uint64_t records, std::uint8_t* rec) const;

  // The counter the contention case increments; a field that no key covers.
  static std::int64_t counter(Layout l, const std::uint8_t* rec);
  static void set_counter(Layout l, std::uint8_t* rec, std::int64_t v);

 private:
  std::string last_name(std::uint64_t h) const;
  Layout layout_;
  std::uint64_t seed_;
};

// The key value of key k (0-based) of a record, as the store builds it.
std::string key_value(Layout l, int k, const std::uint8_t* rec);

std::uint64_t mix(std::uint64_t x);  // splitmix64 finaliser

}  // namespace bench
