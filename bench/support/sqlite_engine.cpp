/*
 * Carries out the benchmark's record operations on a SQLite database, reached through a VFS
 * wrapper that counts syncs. create() makes an empty table with its indexes and hands over to
 * open(), which applies the durability settings, installs the checkpoint hook and prepares the
 * statements used from then on. An operation binds its values, steps its statement and resets it,
 * which ends the implicit transaction; a scan instead keeps its statement active from the first
 * scan_next() until it runs out or scan_end() is called. The sync and checkpoint counts belong to
 * the process and are never set back.
 */
#include "bench/support/sqlite_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace bench {
namespace {

// A VFS that forwards to the default one and counts xSync calls, so SQLite's syncs per operation
// stand beside the store's. The wrapper's file is followed in memory by the real file.
std::int64_t g_syncs = 0;  // one engine per process: the count is the process's
std::int64_t g_checkpoints = 0;

// SQLite's own automatic checkpoint (a passive checkpoint once a commit leaves the WAL at 1000
// pages or more), counted: a WAL hook of one's own replaces the built-in one.
int checkpoint_hook(void*, sqlite3* db, const char* name, int pages) {
  if (pages >= 1000) {
    // Counts checkpoints started, whatever their outcome. A passive one does not wait for readers,
    // so the WAL may stay above 1000 pages and the next commit then counts another.
    ++g_checkpoints;
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  // An error returned here would be reported by the statement whose commit ran the hook, although
  // that commit has already taken place.
  return SQLITE_OK;
}
// Set by counting_vfs() before the wrapper is registered, so c_open() can rely on it.
sqlite3_vfs* g_real = nullptr;

// SQLite allocates szOsFile bytes for a file and sees only the base, which must therefore stay the
// first member. The real VFS's own file structure starts right behind it.
struct CountedFile {
  sqlite3_file base;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f)->real(); }

int c_close(sqlite3_file* f) { return real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK; }
// Like the other forwarders, this passes real(f) and not f, because the real methods expect their
// own structure at that address.
int c_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  return real(f)->pMethods->xRead(real(f), b, n, o);
}
int c_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int c_truncate(sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
// Counts calls for whichever file is synced, database, WAL or journal, including calls that then
// fail.
int c_sync(sqlite3_file* f, int flags) {
  ++g_syncs;
  return real(f)->pMethods->xSync(real(f), flags);
}
int c_size(sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); }
int c_lock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int c_unlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int c_check(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int c_control(sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int c_sector(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int c_caps(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
// WAL mode shares its index between processes through the four shm methods, so the wrapper has to
// offer them too.
int c_shm_map(sqlite3_file* f, int i, int sz, int ext, void volatile** p) {
  return real(f)->pMethods->xShmMap(real(f), i, sz, ext, p);
}
int c_shm_lock(sqlite3_file* f, int o, int n, int fl) {
  return real(f)->pMethods->xShmLock(real(f), o, n, fl);
}
void c_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int c_shm_unmap(sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); }
int c_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  return real(f)->pMethods->xFetch(real(f), o, n, p);
}
int c_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
  return real(f)->pMethods->xUnfetch(real(f), o, p);
}

// The entries follow the member order of sqlite3_io_methods. Version 3 tells SQLite that the shm
// and fetch methods are present; they are forwarded without a look at the real file's version, so
// the default VFS has to provide them as well.
const sqlite3_io_methods kCounted = {3,        c_close,   c_read,     c_write,       c_truncate,  c_sync,
                                     c_size,   c_lock,    c_unlock,   c_check,       c_control,   c_sector,
                                     c_caps,   c_shm_map, c_shm_lock, c_shm_barrier, c_shm_unmap, c_fetch,
                                     c_unfetch};

int c_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
  auto* cf = reinterpret_cast<CountedFile*>(f);
  // SQLite calls xClose whenever pMethods is set, even after a failed open. The wrapper's pointer
  // is therefore set only if the real open set its own.
  cf->base.pMethods = nullptr;
  const int rc = g_real->xOpen(g_real, name, cf->real(), flags, out);
  if (cf->real()->pMethods) cf->base.pMethods = &kCounted;
  return rc;
}

const char* counting_vfs() {
  static sqlite3_vfs vfs = [] {
    g_real = sqlite3_vfs_find(nullptr);
    // The copy keeps the default VFS's other methods, such as delete and access, so only opened
    // files pass through the wrapper.
    sqlite3_vfs v = *g_real;
    // Room for both structures, since the real file lives behind the wrapper's.
    v.szOsFile = int(sizeof(CountedFile)) + g_real->szOsFile;
    v.zName = "orlevan-counting";
    v.pAppData = nullptr;
    v.xOpen = c_open;
    v.iVersion = std::min(v.iVersion, 3);
    return v;
  }();
  // Registered once and not as the default, so only connections that ask for this name are
  // counted. SQLite keeps the pointer, which is why vfs is static.
  static const int registered = sqlite3_vfs_register(&vfs, 0);
  (void)registered;
  return vfs.zName;
}

}  // namespace

const char* pairing_name(Durability d) {
  switch (d) {
    case Durability::Durable:
      return "durable/wal";
    case Durability::DurableRollback:
      return "durable/rollback";
    case Durability::NoSync:
      // Here open() still uses WAL mode; it is synchronous that is off.
      return "nosync/wal-off";
  }
  return "?";
}

SqliteEngine::SqliteEngine(Layout layout, std::string path, Durability d)
    : layout_(layout), path_(std::move(path)), durability_(d) {}

SqliteEngine::~SqliteEngine() { close(); }

void SqliteEngine::close() {
  // Statements go first, because sqlite3_close refuses a connection that still has any. Finalizing
  // a null pointer does nothing, so close() may be called repeatedly or before any open.
  for (auto* s : {insert_, select_, locate_, scan_, update_, delete_}) sqlite3_finalize(s);
  insert_ = select_ = locate_ = scan_ = update_ = delete_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void SqliteEngine::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied before sqlite3_free releases it.
    std::string m = std::string(sql) + ": " + (err ? err : "?");
    sqlite3_free(err);
    throw std::runtime_error(m);
  }
}

sqlite3_stmt* SqliteEngine::prepare(const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db_));
  return s;
}

int SqliteEngine::open_db() {
  // Even a failed open usually leaves a handle in db_, which the next close() releases.
  return sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, counting_vfs());
}

std::int64_t SqliteEngine::syncs() { return g_syncs; }

std::int64_t SqliteEngine::checkpoints() {
  return durability_ == Durability::DurableRollback ? -1 : g_checkpoints;
}

void SqliteEngine::open() {
  close();
  if (open_db() != SQLITE_OK) throw std::runtime_error("cannot open " + path_);
  sqlite3_busy_timeout(db_, 60000);
  exec(durability_ == Durability::DurableRollback ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL");
  exec(durability_ == Durability::NoSync ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL");
  sqlite3_wal_hook(db_, checkpoint_hook, nullptr);
  // Comes last because compiling the statements needs the table to exist.
  prepare_all();
}

void SqliteEngine::create() {
  close();
  std::error_code ec;
  // The side files must go with the database, or SQLite could try to apply an old WAL or journal
  // to the new one. A file that is not there is no error.
  for (const char* ext : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path_ + ext, ec);
  if (open_db() != SQLITE_OK) throw std::runtime_error("cannot create " + path_);
  if (layout_ == Layout::Users) {
    exec("CREATE TABLE r(id INTEGER PRIMARY KEY, k1 BLOB NOT NULL, rec BLOB NOT NULL)");
    exec("CREATE INDEX r_k1 ON r(k1)");
  } else {
    exec("CREATE TABLE r(id INTEGER PRIMARY KEY, k1 BLOB NOT NULL, k2 BLOB NOT NULL, rec BLOB NOT NULL)");
    exec("CREATE UNIQUE INDEX r_k1 ON r(k1)");
    exec("CREATE INDEX r_k2 ON r(k2)");
  }
  // Reopens the file, as this connection has neither the durability settings nor the statements.
  open();
}

void SqliteEngine::prepare_all() {
  freed_.clear();
  const bool users = layout_ == Layout::Users;
  // Insert and update number their parameters alike (?1 id, ?2 first key, ?3 record, ?4 second
  // key), so bind_keys() serves both.
  insert_ = prepare(users ? "INSERT INTO r(id, k1, rec) VALUES(?1, ?2, ?3)"
                          : "INSERT INTO r(id, k1, k2, rec) VALUES(?1, ?2, ?4, ?3)");
  select_ = prepare("SELECT rec FROM r WHERE id = ?1");
  // Index entries with equal k1 are stored in id order, so this ordering can be read from the
  // index without a sort.
  locate_ = prepare("SELECT rec FROM r WHERE k1 >= ?1 ORDER BY k1, id LIMIT ?2");
  scan_ = prepare("SELECT rec FROM r ORDER BY k1, id");
  update_ = prepare(users ? "UPDATE r SET k1 = ?2, rec = ?3 WHERE id = ?1"
                          : "UPDATE r SET k1 = ?2, k2 = ?4, rec = ?3 WHERE id = ?1");
  delete_ = prepare("DELETE FROM r WHERE id = ?1");
}

// Binds the record (?3) and its key values (?2, and ?4 for the size key).
void SqliteEngine::bind_keys(sqlite3_stmt* s, const std::uint8_t* rec) {
  const auto& li = info(layout_);
  // SQLITE_TRANSIENT makes SQLite take its own copy, which the local key strings below need: they
  // are gone before the statement is stepped.
  sqlite3_bind_blob(s, 3, rec, li.record_len, SQLITE_TRANSIENT);
  const std::string k1 = key_value(layout_, 0, rec);
  sqlite3_bind_blob(s, 2, k1.data(), int(k1.size()), SQLITE_TRANSIENT);
  if (li.keys > 1) {
    const std::string k2 = key_value(layout_, 1, rec);
    sqlite3_bind_blob(s, 4, k2.data(), int(k2.size()), SQLITE_TRANSIENT);
  }
}

// Returns the new record's number, or 0 when a unique key is already taken. With 4 and then 9
// freed, the next add uses 9 and the one after it 4; with none freed, the null id lets SQLite
// choose.
std::int64_t SqliteEngine::add(const std::uint8_t* rec) {
  if (!freed_.empty())
    sqlite3_bind_int64(insert_, 1, freed_.back());
  else
    sqlite3_bind_null(insert_, 1);
  bind_keys(insert_, rec);
  const int rc = sqlite3_step(insert_);
  sqlite3_reset(insert_);
  // Leaves before the pop, so a refused record does not use up the freed number.
  if (rc == SQLITE_CONSTRAINT) return 0;
  if (!freed_.empty()) freed_.pop_back();
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("insert: ") + sqlite3_errmsg(db_));
  return sqlite3_last_insert_rowid(db_);
}

bool SqliteEngine::get(std::int64_t n, std::uint8_t* rec) {
  sqlite3_bind_int64(select_, 1, n);
  const bool found = sqlite3_step(select_) == SQLITE_ROW;
  // The blob pointer is valid only until the next step or reset, so the copy comes first. rec is
  // left alone when there is no such record.
  if (found) std::memcpy(rec, sqlite3_column_blob(select_, 0), std::size_t(record_len()));
  sqlite3_reset(select_);
  return found;
}

int SqliteEngine::locate(const std::uint8_t* probe, int count, std::uint8_t* rec) {
  const std::string k = key_value(layout_, 0, probe);
  sqlite3_bind_blob(locate_, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(locate_, 2, count);
  int n = 0;
  while (sqlite3_step(locate_) == SQLITE_ROW) {
    // Each row overwrites the one before, so rec ends up with the last row read and the return
    // value says how many there were.
    std::memcpy(rec, sqlite3_column_blob(locate_, 0), std::size_t(record_len()));
    ++n;
  }
  sqlite3_reset(locate_);
  return n;
}

void SqliteEngine::scan_begin() { sqlite3_reset(scan_); }

bool SqliteEngine::scan_next(std::uint8_t* rec) {
  // After this has returned false, a further call would start the scan again from the first
  // record.
  if (sqlite3_step(scan_) != SQLITE_ROW) return false;
  std::memcpy(rec, sqlite3_column_blob(scan_, 0), std::size_t(record_len()));
  return true;
}

// Ends the read transaction, which would otherwise keep checkpoints from completing past its
// snapshot.
void SqliteEngine::scan_end() { sqlite3_reset(scan_); }

bool SqliteEngine::put(std::int64_t n, const std::uint8_t* rec) {
  sqlite3_bind_int64(update_, 1, n);
  bind_keys(update_, rec);
  const int rc = sqlite3_step(update_);
  sqlite3_reset(update_);
  if (rc == SQLITE_CONSTRAINT) return false;
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("update: ") + sqlite3_errmsg(db_));
  // No row changed means that there is no record n.
  return sqlite3_changes(db_) == 1;
}

bool SqliteEngine::remove(std::int64_t n) {
  sqlite3_bind_int64(delete_, 1, n);
  const int rc = sqlite3_step(delete_);
  sqlite3_reset(delete_);
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("delete: ") + sqlite3_errmsg(db_));
  if (sqlite3_changes(db_) != 1) return false;
  // Only a number whose row was really deleted is kept, so add() is not handed one for a row that
  // never existed.
  freed_.push_back(n);
  return true;
}

// Rebuilds the indexes from the table. The prepared statements stay usable, since SQLite
// recompiles them after a schema change, but no scan may be active while an index is dropped.
void SqliteEngine::build() {
  if (layout_ == Layout::Users) {
    exec("DROP INDEX r_k1");
    exec("CREATE INDEX r_k1 ON r(k1)");
  } else {
    exec("DROP INDEX r_k1");
    exec("DROP INDEX r_k2");
    exec("CREATE UNIQUE INDEX r_k1 ON r(k1)");
    exec("CREATE INDEX r_k2 ON r(k2)");
  }
}

bool SqliteEngine::update(std::int64_t n, const std::function<void(std::uint8_t*)>& change) {
  // Takes the write lock before the read, so no other process can change the record between get()
  // and put(). Two increments of 5 therefore give 7, not 6.
  exec("BEGIN IMMEDIATE");
  Record rec(static_cast<std::size_t>(record_len()));
  bool ok = get(n, rec.data());
  if (ok) {
    change(rec.data());
    ok = put(n, rec.data());
  }
  // Rolls back when the record is missing or its new key is refused.
  exec(ok ? "COMMIT" : "ROLLBACK");
  return ok;
}

std::uint64_t SqliteEngine::bytes() {
  std::uint64_t total = 0;
  std::error_code ec;
  for (const char* ext : {"", "-wal"}) {
    const auto s = std::filesystem::file_size(path_ + ext, ec);
    // A failed file_size returns a huge value, so it is added only without an error; a missing WAL
    // counts as nothing.
    if (!ec) total += s;
  }
  return total;
}

}  // namespace bench
