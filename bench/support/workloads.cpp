/*
 * Runs the benchmark workloads against any Engine and checks their results as they go. populate
 * fills a new file, run_case measures one kind of operation on an open one, and contend does the
 * updates of one competing process, whose combined effect counter_sum can total. The measured
 * functions read the engine's counters, start the clock, do the work, and report the differences
 * in a Sample. Random choices come from the caller's seed, so a run can be repeated. A wrong
 * result throws before any Sample is returned.
 */
#include "bench/support/workloads.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

[[noreturn]] void wrong(const std::string& what) { throw std::runtime_error(what); }

// Record numbers start at 1: with 32 records, a draw of 100 gives 100 % 32 = 4 and so record 5.
// records must not be 0, as the remainder would then be undefined.
std::int64_t pick(std::mt19937_64& rng, std::int64_t records) {
  return 1 + std::int64_t(rng() % std::uint64_t(records));
}

}  // namespace

const char* case_name(Case c) {
  switch (c) {
    case Case::Add:
      return "add";
    case Case::Get:
      return "get";
    case Case::Locate:
      return "locate";
    case Case::Scan:
      return "scan";
    case Case::Put:
      return "put-rekey";
    case Case::DeleteAdd:
      return "delete-add";
    case Case::Build:
      return "build";
    case Case::Contention:
      return "contention";
    case Case::ContentionRekey:
      return "contend-rekey";
    case Case::GetCold:
      return "get-cold";
    case Case::LocateCold:
      return "locate-cold";
    case Case::ScanCold:
      return "scan-cold";
  }
  return "?";
}

Case warm(Case c) {
  switch (c) {
    case Case::GetCold:
      return Case::Get;
    case Case::LocateCold:
      return Case::Locate;
    case Case::ScanCold:
      return Case::Scan;
    default:
      return c;
  }
}

bool is_contention(Case c) { return c == Case::Contention || c == Case::ContentionRekey; }

Sample populate(Engine& e, const Generator& g, std::int64_t n, bool profiled) {
  e.create();
  Record rec(static_cast<std::size_t>(g.record_len()));
  // Read after create(), so what creating the files cost is left out of the differences.
  const std::int64_t s0 = e.syncs(), c0 = e.checkpoints();
  if (profiled) profile_on();
  const double t0 = now_seconds();
  for (std::int64_t i = 0; i < n; ++i) {
    g.record(std::uint64_t(i), rec.data());
    // A new file numbers its records from 1, so generator index 0 must become record 1. An engine
    // that returns 0 for a duplicate key fails this test too.
    if (e.add(rec.data()) != i + 1) wrong(std::string(e.name()) + ": add gave an unexpected record number");
  }
  Sample s;
  s.seconds = now_seconds() - t0;
  if (profiled) profile_off();
  s.ops = n;
  // A negative starting value means the engine has no such count; -1 is passed on instead of a
  // meaningless difference.
  s.syncs = s0 < 0 ? -1 : e.syncs() - s0;
  s.checkpoints = c0 < 0 ? -1 : e.checkpoints() - c0;
  s.bytes = std::int64_t(e.bytes());
  s.file_rss_kb = file_rss_kb();  // while the files are open
  return s;
}

Sample run_case(Engine& e, const Generator& g, Case c, const FileState& f, int ops, std::uint64_t seed,
                bool profiled) {
  std::mt19937_64 rng(seed);
  const Layout l = g.layout();
  Record rec(static_cast<std::size_t>(g.record_len())), probe(rec.size());
  std::int64_t check = 0;
  // The caller's FileState is const, so only this copy moves on. After a case that uses new names
  // the caller must advance its own fresh before the next one.
  std::int64_t fresh = f.fresh;
  const std::int64_t s0 = e.syncs(), c0 = e.checkpoints();
  if (profiled) profile_on();
  const double t0 = now_seconds();
  switch (warm(c)) {
    case Case::Add:
      for (int i = 0; i < ops; ++i) {
        g.record(std::uint64_t(fresh++), rec.data());
        if (e.add(rec.data()) != f.records + i + 1) wrong("add gave an unexpected record number");
      }
      break;
    case Case::Get:
      for (int i = 0; i < ops; ++i) {
        if (!e.get(pick(rng, f.records), rec.data())) wrong("get found no record");
        check += rec[0];
      }
      break;
    case Case::Locate:
      for (int i = 0; i < ops; ++i) {
        g.locator_prefix(rng, std::uint64_t(f.records), probe.data());
        const int n = e.locate(probe.data(), kLocateReads, rec.data());
        // Compares only the last record read with the probe; reading nothing is accepted here.
        if (n > 0 && key_value(l, 0, rec.data()) < key_value(l, 0, probe.data()))
          wrong("locate read before its start");
        check += n;
      }
      break;
    case Case::Scan: {
      std::string last;
      // A scan ignores the requested ops and counts the records it visits, so the Sample's ops is
      // the size of the file.
      ops = 0;
      e.scan([&](const std::uint8_t* r) {
        std::string k = key_value(l, 0, r);
        // Equal neighbours pass, since only a smaller key is out of order.
        if (k < last) wrong("scan out of key order");
        last = std::move(k);
        ++ops;
      });
      if (ops != f.records) wrong("scan read " + std::to_string(ops) + " of " + std::to_string(f.records));
      check = ops;
      break;
    }
    case Case::Put:
      for (int i = 0; i < ops; ++i) {
        const std::int64_t n = pick(rng, f.records);
        // The record is read first so that rename changes a real record and its other fields go
        // back unchanged.
        if (!e.get(n, rec.data())) wrong("put: get found no record");
        g.rename(std::uint64_t(fresh++), rec.data());
        if (!e.put(n, rec.data())) wrong("put refused");
      }
      break;
    case Case::DeleteAdd:
      for (int i = 0; i < ops; ++i) {
        const std::int64_t n = pick(rng, f.records);
        if (!e.remove(n)) wrong("delete refused");
        g.record(std::uint64_t(fresh++), rec.data());
        // The engine must hand out the number just freed. That keeps the numbers 1 to f.records
        // all in use, so later picks still find a record.
        if (e.add(rec.data()) != n) wrong("add after delete did not reuse the freed record number");
      }
      break;
    case Case::Build:
      e.build();
      ops = 1;
      break;
    default:
      wrong("contention runs through contend()");
  }
  Sample s;
  s.seconds = now_seconds() - t0;
  if (profiled) profile_off();
  s.ops = ops;
  s.syncs = s0 < 0 ? -1 : e.syncs() - s0;
  s.checkpoints = c0 < 0 ? -1 : e.checkpoints() - c0;
  s.check = check;
  // Done after the clock has stopped and the counters are read, so this check is not part of the
  // measurement.
  if (c == Case::Build) {  // the rebuilt key must still find every name
    g.locator_prefix(rng, std::uint64_t(f.records), probe.data());
    if (e.locate(probe.data(), kLocateReads, rec.data()) == 0) wrong("locate after build found nothing");
  }
  s.bytes = std::int64_t(e.bytes());
  return s;
}

// Each contend operation adds 1 to one counter, so comparing this sum before and after shows lost
// updates: 4 contenders of 500 operations must raise it by 2000.
std::int64_t counter_sum(Engine& e, Layout l, std::int64_t records) {
  Record rec(static_cast<std::size_t>(info(l).record_len));
  std::int64_t sum = 0;
  for (std::int64_t n = 1; n <= records; ++n) {
    if (!e.get(n, rec.data())) wrong("counter_sum: record missing");
    sum += Generator::counter(l, rec.data());
  }
  return sum;
}

Sample contend(Engine& e, const Generator& g, Case c, const FileState& f, int ops, int index,
               std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const Layout l = g.layout();
  const bool rekey = c == Case::ContentionRekey;
  const std::int64_t among = rekey ? f.records : std::min<std::int64_t>(f.records, kHotRecords);
  // Gives each contender its own range of names. With f.fresh 1000 and ops 50, index 2 takes 1100
  // to 1149 and index 3 starts at 1150, so renames cannot collide on a unique key.
  std::uint64_t fresh = std::uint64_t(f.fresh + std::int64_t(index) * ops);
  const std::int64_t s0 = e.syncs(), c0 = e.checkpoints();
  profile_on();
  const double t0 = now_seconds();
  for (int i = 0; i < ops; ++i) {
    // The increment is made inside the update callback, on the record as the engine has just read
    // it. A separate get and put here would let two processes start from the same value.
    const bool done = e.update(pick(rng, among), [&](std::uint8_t* rec) {
      Generator::set_counter(l, rec, Generator::counter(l, rec) + 1);
      if (rekey) g.rename(fresh++, rec);
    });
    if (!done) wrong("update refused");
  }
  Sample s;
  s.seconds = now_seconds() - t0;
  profile_off();
  s.ops = ops;
  s.syncs = s0 < 0 ? -1 : e.syncs() - s0;
  s.checkpoints = c0 < 0 ? -1 : e.checkpoints() - c0;
  return s;
}

}  // namespace bench
