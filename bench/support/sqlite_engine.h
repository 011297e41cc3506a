// The comparison engine: one SQLite table per file, the record as a blob beside its key values,
// one index per key (UNIQUE where the store's key is unique). Every statement runs in its own
// transaction, as every store operation commits on its own; bump() is the one read-modify-write
// and runs as BEGIN IMMEDIATE ... COMMIT, the SQL counterpart of a held record.
#pragma once

#include <string>
#include <vector>

#include "bench/support/engine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

class SqliteEngine final : public Engine {
 public:
  SqliteEngine(Layout layout, std::string path, Durability d);
  ~SqliteEngine() override;
  const char* name() const override { return "sqlite"; }

  void create() override;
  void open() override;
  std::int64_t add(const std::uint8_t* rec) override;
  bool get(std::int64_t n, std::uint8_t* rec) override;
  int locate(const std::uint8_t* probe, int count, std::uint8_t* rec) override;
  bool put(std::int64_t n, const std::uint8_t* rec) override;
  bool remove(std::int64_t n) override;
  void build() override;
  bool update(std::int64_t n, const std::function<void(std::uint8_t*)>& change) override;
  std::uint64_t bytes() override;
  std::int64_t syncs() override;
  std::int64_t checkpoints() override;

 protected:
  void scan_begin() override;
  bool scan_next(std::uint8_t* rec) override;
  void scan_end() override;
  int record_len() const override { return info(layout_).record_len; }

 private:
  void exec(const char* sql);
  sqlite3_stmt* prepare(const char* sql);
  void bind_keys(sqlite3_stmt* s, const std::uint8_t* rec);
  void close();
  int open_db();
  void prepare_all();

  Layout layout_;
  std::string path_;
  Durability durability_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* locate_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  std::vector<std::int64_t> freed_;  // numbers remove() freed; add() takes the latest, as the store does
};

}  // namespace bench
