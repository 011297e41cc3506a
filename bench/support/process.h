// Runs benchmark bodies in forked children, so an engine's peak memory is its own (the child's
// peak, reset when it starts: what the harness had freed but not given back is not counted) and
// several processes can work on one file at once. The bench harness is the only
// code outside platform/ that talks to the process API; the program never forks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace bench {

// What one child measured. Plain data: it crosses a pipe.
struct Sample {
  double seconds = 0;             // time of the measured part
  std::int64_t ops = 0;           // operations done in it
  std::int64_t syncs = -1;        // syncs during it, -1 when not counted
  std::int64_t checkpoints = -1;  // checkpoints during it, -1 when the engine has none
  std::int64_t bytes = 0;         // file sizes afterwards
  std::int64_t check = 0;         // a workload-defined checksum
  std::int64_t max_rss_kb = 0;
  // Resident pages backed by files (the program's code, and the store's read-only mappings of its
  // record files: the page cache every station shares), taken while the engine is still open
  // (-1: at the end of the child). max_rss_kb leaves them out.
  std::int64_t file_rss_kb = -1;
  char error[240] = {};  // non-empty: the child failed with this text
};

// Runs body in a child process; fills max_rss_kb with the child's peak from its start (VmHWM, as a
// Worker's). An exception or a crash in the child becomes Sample::error.
Sample run_in_child(const std::function<Sample()>& body);

// One job for a Worker. Plain data: it crosses a pipe; `kind` is the caller's.
struct Job {
  int kind = 0;
  int ops = 0;
  std::uint64_t seed = 0;
  std::int64_t records = 0, fresh = 0;
};

// A child that lives across calls (an engine kept open as a station keeps its files open for a
// session): body runs in it once per call(). Each call's max_rss_kb is the child's peak during
// that call alone (the peak is reset before it), less its file-backed pages.
class Worker {
 public:
  explicit Worker(const std::function<Sample(const Job&)>& body);
  ~Worker();  // ends the child (end of file on its pipe) and waits for it
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  Sample call(const Job& job);

 private:
  int pid_ = -1, to_ = -1, from_ = -1;
};

// Runs `count` children at once. Each does its set-up, calls ready() and then its measured work;
// the returned seconds run from the moment all are ready to the end of the last one.
struct Parallel {
  double seconds = 0;
  std::int64_t ops = 0;
  std::int64_t syncs = 0;        // -1 when any child could not count them
  std::int64_t checkpoints = 0;  // -1 when any child could not count them
  std::int64_t max_rss_kb = 0;   // the largest child's
  std::string error;
};
Parallel run_parallel(int count,
                      const std::function<Sample(int index, const std::function<void()>& ready)>& body);

// Resident file-backed pages of this process now (RssFile of /proc/self/status), in KiB.
std::int64_t file_rss_kb();

// Starts this process's peak RSS again from its current RSS, with the heap freed so far (a BUILD's
// sort) given back first, so that the next part's peak is its own. Worker does it before each job.
void reset_peak_rss();

// Drops the machine's clean page cache (after syncing); false where that is not allowed.
bool drop_page_cache();
// Reads the file at path through, a megabyte at a time, so that its pages are in the page cache.
void read_through(const std::string& path);

// Peak RSS of a child that does nothing: the floor under every max_rss_kb.
std::int64_t idle_child_rss_kb();

double now_seconds();

// Brackets a measured part for a profiler started by scripts/bench --profile: when
// ORLEVAN_PERF_CTL names perf's control fifo, sampling is on only inside the bracket.
void profile_on();
void profile_off();

}  // namespace bench
