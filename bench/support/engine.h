// The workloads see a record file only through Engine, so the store and SQLite run the same
// code path. An engine lives in one process: contention forks before opening one per child.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bench/support/records.h"

namespace bench {

// How hard an engine must push writes to stable storage.
enum class Durability {
  Durable,          // store: every operation synced; SQLite: WAL, synchronous=FULL
  DurableRollback,  // store: as Durable; SQLite: rollback journal, synchronous=FULL
  NoSync,           // store: syncing off; SQLite: WAL, synchronous=OFF
};
const char* pairing_name(Durability d);

class Engine {
 public:
  virtual ~Engine() = default;
  virtual const char* name() const = 0;

  // Makes empty files (replacing old ones) and opens them.
  virtual void create() = 0;
  // Opens the files made by create() in an earlier process.
  virtual void open() = 0;

  // Adds rec; returns its record number (1-based, a freed number reused first).
  virtual std::int64_t add(const std::uint8_t* rec) = 0;
  // Reads record n into rec; false when there is none.
  virtual bool get(std::int64_t n, std::uint8_t* rec) = 0;
  // Positions the name key at the first entry >= the name in `probe` and reads up to `count`
  // records from there into rec (the last one stays); returns how many it read.
  virtual int locate(const std::uint8_t* probe, int count, std::uint8_t* rec) = 0;
  // Reads every record in name-key order, calling visit for each; returns the count.
  template <class F>
  std::int64_t scan(F&& visit);
  // Rewrites record n from rec; false when refused (no record, duplicate key).
  virtual bool put(std::int64_t n, const std::uint8_t* rec) = 0;
  // Deletes record n.
  virtual bool remove(std::int64_t n) = 0;
  // Rebuilds every key from the records.
  virtual void build() = 0;
  // Atomically changes record n (read, change, write, with other processes doing the same);
  // false on failure (no record, duplicate key).
  virtual bool update(std::int64_t n, const std::function<void(std::uint8_t* rec)>& change) = 0;

  // Bytes of every file the engine keeps.
  virtual std::uint64_t bytes() = 0;
  // Syncs to stable storage so far (-1 when the engine cannot count them).
  virtual std::int64_t syncs() = 0;
  // Checkpoints so far (the log or WAL copied into the files and started again); -1: none kept.
  virtual std::int64_t checkpoints() = 0;

 protected:
  // Start of a key-order scan; next() fills rec and gives false at the end.
  virtual void scan_begin() = 0;
  virtual bool scan_next(std::uint8_t* rec) = 0;
  virtual void scan_end() {}
  virtual int record_len() const = 0;
};

template <class F>
std::int64_t Engine::scan(F&& visit) {
  Record rec(static_cast<std::size_t>(record_len()));
  std::int64_t n = 0;
  scan_begin();
  while (scan_next(rec.data())) {
    visit(rec.data());
    ++n;
  }
  scan_end();
  return n;
}

}  // namespace bench
