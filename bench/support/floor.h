// The floor of a case: the system calls that any implementation of the store's operations must
// make, timed on scratch files of the same sizes. Each store operation takes the lock on the
// first byte of the data file, re-reads the header, does its record and key-page I/O, syncs
// when durable, and unlocks; a case is a fixed sequence of such operations (see floor.cpp). A cold
// read's floor counts the disk's reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/support/records.h"
#include "bench/support/workloads.h"

namespace bench {

class Scratch;

// Scratch files in dir sized for `records` records of layout l, kept for every case measured:
// of `sizes` (the data file, then each key file, as the store's) where given, else estimated.
class Floor {
 public:
  Floor(const std::string& dir, Layout l, std::int64_t records, const std::vector<std::uint64_t>& sizes = {});
  ~Floor();
  // Microseconds per operation of case c (the unit of the case's us/op) over `ops` repetitions;
  // a cold read's from a dropped page cache (where it can be dropped).
  double us(Case c, bool durable, int ops);

 private:
  std::unique_ptr<Scratch> s_;
};

}  // namespace bench
