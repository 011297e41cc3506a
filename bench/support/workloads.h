// The measured workloads, written once against Engine. Each returns a Sample with the time of
// its measured part, its operation count and a checksum; a wrong result (a record missing, keys
// out of order, a lost update) throws, so a fast but wrong engine never reports a time.
#pragma once

#include <cstdint>

#include "bench/support/engine.h"
#include "bench/support/process.h"

namespace bench {

// GetCold, LocateCold and ScanCold are Get, Locate and Scan begun on a dropped page cache with the
// engine just opened; ContentionRekey updates random records of the whole file and renames them.
enum class Case {
  Add,
  Get,
  Locate,
  Scan,
  Put,
  DeleteAdd,
  Build,
  Contention,
  ContentionRekey,
  GetCold,
  LocateCold,
  ScanCold
};
// The warm case a cold one runs; any other case itself.
Case warm(Case c);
bool is_contention(Case c);
const char* case_name(Case c);

// What the file holds when a case starts. `fresh` is the next unused generator index (names
// never used before, so unique keys stay unique); cases that add records advance it.
struct FileState {
  std::int64_t records = 0;
  std::int64_t fresh = 0;
};

constexpr int kLocateReads = 12;  // one page of a browse table
constexpr int kContenders = 4;
constexpr int kHotRecords = 32;  // contention updates these, so the processes collide often

// Creates the files and adds records 0..n-1 one by one (the ADD case of the full file);
// `profiled` brackets the adds for a profiler (profile_on), as run_case always does.
Sample populate(Engine& e, const Generator& g, std::int64_t n, bool profiled);

// Runs one case of `ops` operations on an open engine. For Contention use contend() instead.
// `profiled` brackets the measured part for a profiler, as populate's.
Sample run_case(Engine& e, const Generator& g, Case c, const FileState& f, int ops, std::uint64_t seed,
                bool profiled = true);

// Sum of the counters of records 1..records, read by record number.
std::int64_t counter_sum(Engine& e, Layout l, std::int64_t records);

// One contender: `ops` increments of the counters of random records among the first kHotRecords
// (Contention), or among all records, each also renamed to the next of its own fresh names
// (ContentionRekey: contender `index` takes names f.fresh + index * ops onwards).
Sample contend(Engine& e, const Generator& g, Case c, const FileState& f, int ops, int index,
               std::uint64_t seed);

}  // namespace bench
