// Runs benchmark bodies in forked children, so an engine's peak memory is its own (ru_maxrss of
// the child) and several processes can work on one file at once. The bench harness is the only
// code outside platform/ that talks to the process API; the program never forks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace bench {

// What one child measured. Plain data: it crosses a pipe.
struct Sample {
  double seconds = 0;       // time of the measured part
  std::int64_t ops = 0;     // operations done in it
  std::int64_t syncs = -1;  // syncs during it, -1 when not counted
  std::int64_t bytes = 0;   // file sizes afterwards
  std::int64_t check = 0;   // a workload-defined checksum
  std::int64_t max_rss_kb = 0;
  // Resident pages backed by files (the program's code, and the store's read-only mappings of its
  // record files: the page cache every station shares), taken while the engine is still open
  // (-1: at the end of the child). max_rss_kb leaves them out.
  std::int64_t file_rss_kb = -1;
  char error[240] = {};  // non-empty: the child failed with this text
};

// Runs body in a child process; fills max_rss_kb from the child's rusage. An exception or a
// crash in the child becomes Sample::error.
Sample run_in_child(const std::function<Sample()>& body);

// Runs `count` children at once. Each does its set-up, calls ready() and then its measured work;
// the returned seconds run from the moment all are ready to the end of the last one.
struct Parallel {
  double seconds = 0;
  std::int64_t ops = 0;
  std::int64_t syncs = 0;       // -1 when any child could not count them
  std::int64_t max_rss_kb = 0;  // the largest child's
  std::string error;
};
Parallel run_parallel(int count,
                      const std::function<Sample(int index, const std::function<void()>& ready)>& body);

// Resident file-backed pages of this process now (RssFile of /proc/self/status), in KiB.
std::int64_t file_rss_kb();

// Peak RSS of a child that does nothing: the floor under every max_rss_kb.
std::int64_t idle_child_rss_kb();

double now_seconds();

// Brackets a measured part for a profiler started by scripts/bench --profile: when
// ORLEVAN_PERF_CTL names perf's control fifo, sampling is on only inside the bracket.
void profile_on();
void profile_off();

}  // namespace bench
