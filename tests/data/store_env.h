// Helpers of the store's reliability tests: program records, the start-up a restarted station goes
// through, and reading a file back whole (every record by number, every key's order) to compare it
// with the model.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/open_for_work.h"
#include "data/station.h"
#include "tests/data/model.h"

namespace reliability {

// A program record: name, size and a description line.
inline Bytes program(const std::string& name, std::int64_t size, const std::string& desc = "") {
  Bytes r(std::size_t(data::prg::kRecordLength));
  data::clear_record(data::kProgramsFile, r.data(), 0);
  data::prg::PROGNAME.set_text(r.data(), name);
  data::prg::FILESIZE.set_number(r.data(), size);
  data::prg::DESCRIPT1.set_text(r.data(), desc);
  return r;
}

inline std::string name_of(const Bytes& r) { return data::prg::PROGNAME.text(r.data()); }

// What the program does at start-up for one file: share it, create it when it is missing, rebuild
// missing key files. Returns the final code (0: the file is shared).
inline int start_up(data::Station& s, data::RecordFile& f) {
  data::share_for_work(s, f);
  return s.ERRORCODE();
}

// A file as a station reads it: records by number and the record numbers in every key's order.
struct Seen {
  std::map<std::uint32_t, Bytes> records;
  std::vector<std::vector<std::uint32_t>> orders;
};

inline Seen read_back(data::Station& s, data::RecordFile& f) {
  Seen seen;
  s.SET(f);
  for (s.NEXT(f); s.ERRORCODE() == 0; s.NEXT(f)) seen.records[std::uint32_t(s.POINTER(f))] = f.buffer;
  for (int k = 0; k < int(f.def.keys.size()); ++k) {
    seen.orders.emplace_back();
    s.SET(s.key(f, k));
    for (s.NEXT(f); s.ERRORCODE() == 0; s.NEXT(f)) seen.orders.back().push_back(std::uint32_t(s.POINTER(f)));
  }
  return seen;
}

// Empty when the file holds exactly what the model does, otherwise what differs first.
inline std::string differences(const Seen& seen, const Model& m) {
  if (seen.records.size() != m.records.size())
    return "records: " + std::to_string(seen.records.size()) + " in the file, " +
           std::to_string(m.records.size()) + " in the model";
  for (const auto& [n, r] : m.records) {
    auto it = seen.records.find(n);
    if (it == seen.records.end()) return "record " + std::to_string(n) + " (" + name_of(r) + ") missing";
    if (it->second != r) return "record " + std::to_string(n) + " differs";
  }
  for (std::size_t k = 0; k < seen.orders.size(); ++k)
    if (seen.orders[k] != m.order(int(k))) return "order of key " + std::to_string(k + 1) + " differs";
  return "";
}

}  // namespace reliability
