// The floor of a case: the system calls that any implementation of the store's operations must
// make, timed on scratch files of the same sizes. Each store operation takes the lock on the
// first byte of the data file, re-reads the header, does its record and key-page I/O, syncs
// when durable, and unlocks; a case is a fixed sequence of such operations (see floor.cpp). A cold
// read's floor counts the disk's reads; locate-cold's makes the reads the case itself makes, traced on
// the store's own files (TracingFileSystem, Floor::cold_us).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/records.h"
#include "bench/support/workloads.h"
#include "platform/file.h"

namespace bench {

// The reads a station made of its files, in order: `paths` names the files, reads[0, begun) were
// made before the case began (the open's), the rest by the case.
struct ReadTrace {
  struct Read {
    int file;
    std::uint64_t off;
    std::size_t n;
  };
  std::vector<std::string> paths;
  std::vector<Read> reads;
  std::size_t begun = 0;
};

// Records every read of the files it opens and refuses to map them, so that a station reads every
// key page and record it needs with a read call, each of which shows in the trace.
class TracingFileSystem final : public platform::FileSystemWrapper {
 public:
  explicit TracingFileSystem(platform::FileSystem& target) : FileSystemWrapper(target) {}
  std::unique_ptr<platform::File> open(const std::string& p, platform::OpenMode m,
                                       platform::OsError& e) override;
  // The reads from here on are the case's.
  void begin_case() { trace_.begun = trace_.reads.size(); }
  const ReadTrace& trace() const { return trace_; }

 private:
  ReadTrace trace_;
};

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
  // Microseconds per operation of a cold case whose reads are `t` (over `ops` operations): from a
  // dropped page cache, the pages the open read are read again untimed, then each page of the files
  // that the case's reads touch, in their order, with one read of its own the first time only.
  static double cold_us(const ReadTrace& t, int ops);

 private:
  std::unique_ptr<Scratch> s_;
};

}  // namespace bench
