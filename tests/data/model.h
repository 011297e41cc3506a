// The store as a plain in-memory map: what a record file must hold after a sequence of operations.
// Record numbers follow the store's rule (the most recently freed slot first, otherwise the number
// after the highest); key order is (key value, record number). Tests replay every acknowledged
// operation here and compare the files with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/records.h"

namespace reliability {

using Bytes = std::vector<std::uint8_t>;

struct Model {
  const data::FileDef* def;
  std::map<std::uint32_t, Bytes> records;
  std::vector<std::uint32_t> free;  // back(): the most recently freed
  std::uint32_t highest = 0;

  explicit Model(const data::FileDef& f) : def(&f) {}

  std::string key(int k, const Bytes& rec) const { return data::key_value(*def, k, rec.data()); }

  // Whether rec would duplicate a key that allows no duplicates (ignoring record `self`).
  bool duplicates(const Bytes& rec, std::uint32_t self = 0) const {
    for (std::size_t k = 0; k < def->keys.size(); ++k) {
      if (def->keys[k].duplicates) continue;
      for (const auto& [n, r] : records)
        if (n != self && key(int(k), r) == key(int(k), rec)) return true;
    }
    return false;
  }

  std::uint32_t next_number() const { return free.empty() ? highest + 1 : free.back(); }

  // 0 when the add would duplicate a key (code 40), else the new record number.
  std::uint32_t add(const Bytes& rec) {
    if (duplicates(rec)) return 0;
    std::uint32_t n = next_number();
    if (free.empty())
      ++highest;
    else
      free.pop_back();
    records[n] = rec;
    return n;
  }
  bool put(std::uint32_t n, const Bytes& rec) {
    if (!records.count(n) || duplicates(rec, n)) return false;
    records[n] = rec;
    return true;
  }
  bool remove(std::uint32_t n) {
    if (!records.erase(n)) return false;
    free.push_back(n);
    return true;
  }

  // Record numbers in the order of key k (record-number order for k < 0).
  std::vector<std::uint32_t> order(int k) const {
    std::vector<std::uint32_t> out;
    for (const auto& [n, r] : records) out.push_back(n);
    if (k >= 0)
      std::stable_sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) {
        return key(k, records.at(a)) < key(k, records.at(b));
      });
    return out;
  }
  friend bool operator==(const Model& a, const Model& b) {
    return a.records == b.records && a.free == b.free && a.highest == b.highest;
  }
};

}  // namespace reliability
