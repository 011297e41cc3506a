// The record-file store against SQLite on the same workloads, files and durability.
//
// Cases, each at N = 10^4, 10^5, 10^6 records of both layouts (users: 190 bytes, name key with
// duplicates; programs: 215 bytes, unique name key and a size key), named
// <layout>/<case>/<N>/<pairing>:
//   add         ADD one by one: the whole file under nosync; 300 more under the durable pairings
//   get         GET by a random record number
//   locate      SET(key, key) on a random 1-3 letter name prefix, then NEXT 12 times
//   scan        every record in name-key order (checked for order and count)
//   put-rekey   GET a random record, give it another name, PUT
//   delete-add  DELETE a random record, ADD a new one (which must take the freed number)
//   build       rebuild every key (SQLite: drop and re-create its indexes)
//   contention  4 processes incrementing counters of random records at once, among 32 so that
//               they collide (held GET + PUT; SQLite: BEGIN IMMEDIATE, SELECT, UPDATE, COMMIT);
//               no increment may be lost
//   contend-rekey  the same on random records of the whole file, each update also giving the
//               record a new name (so key pages split and merge under four writers)
//   get-cold, locate-cold, scan-cold  get, locate and scan begun with the engine just opened on a
//               dropped page cache (run only where the page cache can be dropped, never --quick)
// Pairings: durable/wal (store syncing vs SQLite WAL, synchronous=FULL), durable/rollback (vs
// rollback journal, synchronous=FULL), nosync/wal-off (store not syncing vs WAL, synchronous=OFF).
//
// Each engine keeps its file open in one long-lived child (a Worker) across the cases of one size
// and pairing, as the program keeps its files open for a session: SQLite keeps its WAL, and both
// meet their checkpoints (the store's at a 4 MiB log, SQLite's automatic one at 1000 WAL pages)
// where a case writes enough; each row counts them. A case runs three times interleaved with the
// other engine and its floor (store, SQLite, floor, store, ...), and each keeps its median (a
// durable floor makes as many flushes as the case: the disk's speed drifts); its peak RSS is the child's
// during that run alone. Contention forks its four processes beside the open engine. Everything is
// synced to the disk after the bulk load and whenever the pairing changes, so that no durable case
// pays for unsynced writes of another. Each row gives
// microseconds per operation for both, their ratio, the floor (the system calls the operation
// cannot avoid, timed on scratch files of the store's sizes; a cold read's from a dropped page
// cache, so that it counts the disk's reads; locate-cold's the pages that the case's own reads
// touch, traced on the store's files, see floor.cpp), the store's syncs per operation, file sizes
// and RSS.
//
// Flags (before Google Benchmark's own): --quick (N = 10^4, few operations, no cold reads), --sizes=N,N,...,
// --layouts=users,programs, --engines=store,sqlite (one alone, e.g. under a profiler), --dir=PATH
// (scratch; default under the temp directory), --table=FILE.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/floor.h"
#include "bench/support/process.h"
#include "bench/support/sqlite_engine.h"
#include "bench/support/store_engine.h"
#include "bench/support/workloads.h"

namespace bench {
namespace {

struct Options {
  bool quick = false;
  std::vector<std::int64_t> sizes{10'000, 100'000, 1'000'000};
  std::vector<Layout> layouts{Layout::Users, Layout::Programs};
  std::string dir;
  std::string table;
  bool store = true, sqlite = true;  // --engines=store,sqlite
  bool cold = false;                 // the page cache can be dropped (and not --quick)
};

// Operations per case: {durable, nosync}. Reads ignore durability.
// Contention: per process. The writing cases are long enough for the store's log to pass 4 MiB
// at least once in most rows (each row shows the checkpoints met).
struct Ops {
  int get, locate, put[2], delete_add[2], add, contention[2], cold_get, cold_locate;
};
constexpr Ops kFull{20000, 3000, {2000, 3000}, {1500, 2000}, 2000, {400, 1500}, 2000, 300};
constexpr Ops kQuick{2000, 300, {40, 300}, {30, 300}, 40, {25, 200}, 0, 0};

// Store operations that write, in one operation of a case: delete-add is DELETE and ADD;
// contention is a held GET (it writes the held status) and PUT; reading cases count as one.
double writes_per_op(Case c) { return c == Case::DeleteAdd || is_contention(c) ? 2 : 1; }

struct Row {
  Layout layout;
  Case c;
  std::int64_t n;
  Durability d;
  Sample store, sqlite;
  double floor_us = 0;
  std::string error;
  double store_us() const { return store.ops ? store.seconds * 1e6 / double(store.ops) : 0; }
  double sqlite_us() const { return sqlite.ops ? sqlite.seconds * 1e6 / double(sqlite.ops) : 0; }
  // Syncs per writing store operation: the durable target is at most one on average.
  double per_write(const Sample& s) const {
    return s.syncs < 0 || !s.ops ? -1 : double(s.syncs) / double(s.ops) / writes_per_op(c);
  }
  double syncs_per_op() const { return per_write(store); }
};

// One file of one layout and size, shared by every case run on it, in its own directory.
struct Dataset {
  Layout layout;
  std::int64_t n;
  std::string dir;
  FileState state;
  bool populated = false;
  Row add_row{};
  std::unique_ptr<Floor> floor;
};

class Harness {
 public:
  explicit Harness(Options o) : o_(std::move(o)), ops_(o_.quick ? kQuick : kFull) {}

  const Options& options() const { return o_; }
  Row run(Layout l, std::int64_t n, Case c, Durability d);
  const std::vector<Row>& rows() const { return rows_; }
  void print(std::FILE* out) const;
  std::int64_t idle_rss_kb = 0;
  void end_session();  // closes the engines kept open and syncs what they wrote

 private:
  Dataset& dataset(Layout l, std::int64_t n, bool profile_adds);
  int ops_for(Case c, Durability d, const Dataset& ds) const;
  // The floor of a cold case from the reads a station makes for it (Floor::cold_us).
  double traced_floor_us(const Dataset& ds, Case c, Durability d, int ops);
  std::unique_ptr<Engine> engine(bool store, const Dataset& ds, Durability d) const;
  Sample on_engine(bool store, Dataset& ds, Durability d, Case c, int ops);
  Worker& server(bool store, Dataset& ds, Durability d);
  std::string verdict(const Row& r) const;

  Options o_;
  Ops ops_;
  std::map<std::pair<int, std::int64_t>, Dataset> data_;
  std::vector<Row> rows_;
  // The engines kept open for the current dataset and pairing: [0] SQLite, [1] the store.
  std::unique_ptr<Worker> servers_[2];
  const Dataset* session_data_ = nullptr;
  Durability session_d_ = Durability::NoSync;
  bool cache_dropped_ = false;  // a cold case dropped the page cache since the files were last read through

 public:
  ~Harness() { end_session(); }
};

constexpr int kCounterSum = -1;  // a Job that sums the counters of records 1..records

void sync_folder(const std::string& dir) {
  if (const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

// Reads every file under dir through, so that its pages are in the page cache again.
void read_folder_through(const std::string& dir) {
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir))
    if (f.is_regular_file()) read_through(f.path().string());
}

// Closes the engines kept open and syncs what they wrote.
void Harness::end_session() {
  for (auto& w : servers_) w.reset();
  if (session_data_) sync_folder(session_data_->dir);
  session_data_ = nullptr;
}

Worker& Harness::server(bool store, Dataset& ds, Durability d) {
  if (session_data_ != &ds || session_d_ != d) {
    end_session();
    session_data_ = &ds;
    session_d_ = d;
  }
  auto& w = servers_[store];
  if (!w) {
    auto open = std::make_shared<std::unique_ptr<Engine>>();  // the child's engine, kept between jobs
    w = std::make_unique<Worker>([this, store, &ds, d, open](const Job& j) {
      auto& e = *open;
      const Case c = Case(j.kind);
      if (j.kind != kCounterSum && warm(c) != c) {  // a cold read: closed, cache dropped, opened
        e.reset();
        if (!drop_page_cache()) throw std::runtime_error("cannot drop the page cache");
        reset_peak_rss();  // the closed engine's mapped pages were part of the peak
      } else if (j.kind != kCounterSum && c == Case::Build) {
        // BUILD closes the file, which lets its mapped pages go: begun on an engine opened anew, its
        // peak holds none that earlier cases mapped (a scan maps the whole data file)
        e.reset();
        reset_peak_rss();
      }
      if (!e) {
        e = engine(store, ds, d);
        e->open();
      }
      Sample s;
      if (j.kind == kCounterSum) {
        s.check = counter_sum(*e, ds.layout, j.records);
      } else {
        s = run_case(*e, Generator(ds.layout, 1), c, {j.records, j.fresh}, j.ops, j.seed);
        s.file_rss_kb = file_rss_kb();
      }
      s.bytes = std::int64_t(e->bytes());
      return s;
    });
  }
  return *w;
}

std::unique_ptr<Engine> Harness::engine(bool store, const Dataset& ds, Durability d) const {
  if (store) return make_store_engine(ds.layout, ds.dir + "/store", d);
  return std::make_unique<SqliteEngine>(ds.layout, ds.dir + "/sqlite.db", d);
}

Dataset& Harness::dataset(Layout l, std::int64_t n, bool profile_adds) {
  Dataset& ds = data_[{int(l), n}];
  if (ds.populated) return ds;
  ds.layout = l;
  ds.n = n;
  ds.dir = o_.dir + "/" + info(l).name + "-" + std::to_string(n);
  std::filesystem::remove_all(ds.dir);
  std::filesystem::create_directories(ds.dir + "/store");
  const Generator g(l, 1);
  Row& r = ds.add_row;
  r = Row{l, Case::Add, n, Durability::NoSync, {}, {}, 0, {}};
  if (o_.store)
    r.store = run_in_child([&] {
      // The file-backed pages are taken while the files are open, as in every case: closed, the
      // record files' mapped pages have left RssFile but not the peak.
      const auto e = engine(true, ds, Durability::NoSync);
      Sample s = populate(*e, g, n, profile_adds);
      s.file_rss_kb = file_rss_kb();
      return s;
    });
  if (o_.sqlite)
    r.sqlite =
        run_in_child([&] { return populate(*engine(false, ds, Durability::NoSync), g, n, profile_adds); });
  ds.state = {n, n};
  ds.populated = true;
  // The bulk load is written without syncing: on the disk before any case, so that the first
  // durable case of either engine does not pay for it.
  sync_folder(ds.dir);
  ds.floor = std::make_unique<Floor>(ds.dir, l, n, store_file_sizes(l, ds.dir + "/store"));
  r.floor_us = ds.floor->us(Case::Add, false, int(std::min<std::int64_t>(n, 20000)));
  return ds;
}

// The seed of a case's random choices: the same in every repetition, and for its floor's trace.
std::uint64_t case_seed(Case c, Durability d) { return mix(std::uint64_t(c) * 1000 + std::uint64_t(d)); }

double Harness::traced_floor_us(const Dataset& ds, Case c, Durability d, int ops) {
  // The engines closed: pages a station keeps mapped stay in the page cache when it is dropped.
  end_session();
  TracingFileSystem traced(platform::real_file_system());
  {
    const auto e = make_store_engine(ds.layout, ds.dir + "/store", d, traced);
    e->open();
    traced.begin_case();
    const Sample s = run_case(*e, Generator(ds.layout, 1), warm(c), ds.state, ops, case_seed(c, d), false);
    if (s.error[0]) throw std::runtime_error(s.error);
  }
  return Floor::cold_us(traced.trace(), ops);
}

int Harness::ops_for(Case c, Durability d, const Dataset& ds) const {
  const int nosync = d == Durability::NoSync;
  switch (c) {
    case Case::Add:
      return ops_.add;
    case Case::Get:
      return ops_.get;
    case Case::Locate:
      return ops_.locate;
    case Case::Scan:
      return int(ds.state.records);
    case Case::Put:
      return ops_.put[nosync];
    case Case::DeleteAdd:
      return ops_.delete_add[nosync];
    case Case::Build:
      return 1;
    case Case::Contention:
    case Case::ContentionRekey:
      return ops_.contention[nosync];
    case Case::GetCold:
      return ops_.cold_get;
    case Case::LocateCold:
      return ops_.cold_locate;
    case Case::ScanCold:
      return int(ds.state.records);
  }
  return 1;
}

Sample Harness::on_engine(bool store, Dataset& ds, Durability d, Case c, int ops) {
  const std::uint64_t seed = case_seed(c, d);
  Worker& w = server(store, ds, d);
  Job job{int(c), ops, seed, ds.state.records, ds.state.fresh};
  if (!is_contention(c)) return w.call(job);
  // Contention: the counters of every record the contenders may touch, summed before and after.
  Job sum{kCounterSum, 0, 0,
          c == Case::Contention ? std::min<std::int64_t>(ds.state.records, kHotRecords) : ds.state.records};
  const Sample before = w.call(sum);
  const Parallel p = run_parallel(kContenders, [&](int i, const std::function<void()>& ready) {
    auto e = engine(store, ds, d);
    e->open();
    ready();
    Sample s = contend(*e, Generator(ds.layout, 1), c, ds.state, ops, i, seed + std::uint64_t(i));
    s.file_rss_kb = file_rss_kb();
    return s;
  });
  const Sample after = w.call(sum);
  Sample s;
  s.seconds = p.seconds;
  s.ops = p.ops;
  s.syncs = p.syncs;
  s.checkpoints = p.checkpoints;
  s.max_rss_kb = p.max_rss_kb;
  s.check = after.check - before.check;
  s.bytes = after.bytes;
  std::string err = p.error.empty() ? std::string(before.error) + after.error : p.error;
  if (err.empty() && s.check != p.ops)
    err = "lost updates: " + std::to_string(p.ops - s.check) + " of " + std::to_string(p.ops);
  std::snprintf(s.error, sizeof s.error, "%s", err.c_str());
  return s;
}

constexpr int kRepetitions = 3;

// The sample of median time per operation (a failed one first, so that its error shows).
Sample median(std::vector<Sample> v) {
  for (const Sample& s : v)
    if (s.error[0]) return s;
  std::sort(v.begin(), v.end(), [](const Sample& a, const Sample& b) {
    return a.seconds * double(b.ops) < b.seconds * double(a.ops);
  });
  return v[v.size() / 2];
}

Row Harness::run(Layout l, std::int64_t n, Case c, Durability d) {
  const bool full_add = c == Case::Add && d == Durability::NoSync;
  Dataset& ds = dataset(l, n, full_add);
  // A warm case after a cold one reads its files (both engines' and the floor's) through first:
  // warm as they are after the population, not as the last cold case left them.
  if (warm(c) != c)
    cache_dropped_ = true;
  else if (std::exchange(cache_dropped_, false))
    read_folder_through(ds.dir);
  if (full_add) {
    rows_.push_back(ds.add_row);
  } else {
    Row r{l, c, n, d, {}, {}, 0, {}};
    // Repetitions interleaved between the engines and the floor (the disk's speed drifts from one
    // minute to the next), each one's median kept (one under --quick).
    std::vector<Sample> store, sqlite;
    std::vector<double> floors;
    for (int i = 0; i < (o_.quick ? 1 : kRepetitions); ++i) {
      const int ops = ops_for(c, d, ds);
      if (o_.store) store.push_back(on_engine(true, ds, d, c, ops));
      if (o_.sqlite) sqlite.push_back(on_engine(false, ds, d, c, ops));
      if (c == Case::Add) ds.state.records += ops;
      if (c == Case::Add || c == Case::Put || c == Case::DeleteAdd) ds.state.fresh += ops;
      if (c == Case::ContentionRekey) ds.state.fresh += std::int64_t(kContenders) * ops;
      // A cold read's floor makes as many reads as the case, which meet pages read before as often;
      // a durable one as many flushes as the case (contention: every process's), whose time varies
      // from one flush to the next far more than a read's.
      const bool durable = d != Durability::NoSync &&
                           (c == Case::Add || c == Case::Put || c == Case::DeleteAdd || is_contention(c));
      const int floor_ops = warm(c) == Case::Scan ? std::min(ops, 20000)
                            : warm(c) != c        ? ops
                            : durable             ? ops * (is_contention(c) ? kContenders : 1)
                                                  : std::max(ops / 4, std::min(ops, 50));
      floors.push_back(c == Case::LocateCold ? traced_floor_us(ds, c, d, ops)
                                             : ds.floor->us(c, d != Durability::NoSync, floor_ops));
    }
    if (o_.store) r.store = median(store);
    if (o_.sqlite) r.sqlite = median(sqlite);
    std::sort(floors.begin(), floors.end());
    r.floor_us = floors[floors.size() / 2];
    rows_.push_back(r);
  }
  Row& r = rows_.back();
  for (const Sample* s : {&r.store, &r.sqlite})
    if (s->error[0])
      r.error +=
          std::string(r.error.empty() ? "" : "; ") + (s == &r.store ? "store: " : "sqlite: ") + s->error;
  return r;
}

// The spread of one case's RSS between runs of one build (0.4-1.3 MB at 10^6): a growth below it is
// not told from noise, while a station keeping even one byte per record grows 1 MB by 10^6.
constexpr std::int64_t kRssSlackKb = 1024;

std::string Harness::verdict(const Row& r) const {
  if (!r.error.empty()) return "ERROR";
  std::string v;
  const double su = r.store_us();
  if (!(su * 1.5 <= r.sqlite_us() || su <= 1.25 * r.floor_us)) v += " speed";
  if (r.d != Durability::NoSync && r.syncs_per_op() > 1.0) v += " fsync";
  if (r.c != Case::Build) {
    for (const Row& o : rows_)  // the same case at the smallest size, against the largest
      if (o.layout == r.layout && o.c == r.c && o.d == r.d && o.n < r.n && o.n == o_.sizes.front() &&
          r.n == o_.sizes.back() && r.store.max_rss_kb > 1.25 * double(o.store.max_rss_kb) &&
          r.store.max_rss_kb > o.store.max_rss_kb + kRssSlackKb)
        v += " rss";
  }
  return v.empty() ? "ok" : "MISS" + v;
}

void Harness::print(std::FILE* out) const {
  std::vector<const Row*> sorted;
  for (const Row& r : rows_) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Row* a, const Row* b) {
    if (a->layout != b->layout) return a->layout < b->layout;
    if (a->c != b->c) return a->c < b->c;
    if (a->n != b->n) return a->n < b->n;
    return a->d < b->d;
  });
  std::fprintf(out, "\n%-8s %-13s %8s %-16s %10s %10s %6s %10s %6s %6s %6s %5s %5s %9s %9s %7s  %s\n",
               "layout", "case", "N", "pairing", "store us", "sqlite us", "ratio", "floor us", "x flr",
               "fs/w", "sq f/w", "ckp", "sq ck", "store MB", "sqlite MB", "RSS MB", "verdict");
  for (const Row* r : sorted) {
    char syncs[16] = "-", sq_syncs[16] = "-";
    if (r->syncs_per_op() >= 0) std::snprintf(syncs, sizeof syncs, "%.3f", r->syncs_per_op());
    if (r->per_write(r->sqlite) >= 0)
      std::snprintf(sq_syncs, sizeof sq_syncs, "%.3f", r->per_write(r->sqlite));
    char ckp[24] = "-", sq_ckp[24] = "-";
    if (r->store.checkpoints >= 0)
      std::snprintf(ckp, sizeof ckp, "%lld", static_cast<long long>(r->store.checkpoints));
    if (r->sqlite.checkpoints >= 0)
      std::snprintf(sq_ckp, sizeof sq_ckp, "%lld", static_cast<long long>(r->sqlite.checkpoints));
    const double su = r->store_us(), qu = r->sqlite_us();
    std::fprintf(
        out,
        "%-8s %-13s %8lld %-16s %10.2f %10.2f %6.2f %10.2f %6.2f %6s %6s %5s %5s %9.1f %9.1f %7.1f  %s\n",
        info(r->layout).name, case_name(r->c), static_cast<long long>(r->n), pairing_name(r->d), su, qu,
        qu > 0 ? su / qu : 0.0, r->floor_us, r->floor_us > 0 ? su / r->floor_us : 0.0, syncs, sq_syncs, ckp,
        sq_ckp, double(r->store.bytes) / 1e6, double(r->sqlite.bytes) / 1e6,
        double(r->store.max_rss_kb) / 1024, verdict(*r).c_str());
    if (!r->error.empty()) std::fprintf(out, "    %s\n", r->error.c_str());
  }
  std::fprintf(
      out,
      "\nus = microseconds per operation (locate: SET + 12 NEXT; put-rekey: GET + PUT; delete-add:\n"
      "DELETE + ADD; scan: per record; build: the whole rebuild; contention, contend-rekey: wall time /\n"
      "updates of 4 processes; -cold: from a dropped page cache, the floor's too: its record and\n"
      "key-page reads from the disk; scan-cold's floor reads the files through first; locate-cold's\n"
      "reads once each page of the files that the case's own reads touch, one read at a time). ratio =\n"
      "store/sqlite. x flr = store/floor. fs/w, sq f/w = syncs per writing\n"
      "store operation (delete-add and contention: 2 per operation, the others 1) of the store\n"
      "and of SQLite. ckp, sq ck = checkpoints met in the median run (store: log restarted at\n"
      "4 MiB; SQLite: automatic WAL checkpoint; - none kept). %s\nverdict: speed = neither 1.5x faster than "
      "SQLite nor within 1.25x of the\n"
      "floor; fsync = over one sync per durable writing operation; rss = RSS at the largest N\n"
      "over 1.25x and 1 MB over that at the smallest (not judged for build).\n"
      "RSS = peak RSS of the store's child less its file-backed pages (its code, and the read-only\n"
      "mappings of the record files: the page cache all stations share), contention: the largest of\n"
      "4; an idle child: %.1f MB.\n",
      o_.cold || o_.quick ? "" : "No cold reads: the page cache cannot be dropped here.",
      double(idle_rss_kb) / 1024);
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) out.push_back(part);
  return out;
}

// Takes this program's flags out of argv, leaving Google Benchmark's.
Options parse(int& argc, char** argv) {
  Options o;
  int kept = 1;
  bool sizes_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* flag) { return a.substr(std::strlen(flag)); };
    if (a == "--quick")
      o.quick = true;
    else if (a.rfind("--sizes=", 0) == 0) {
      o.sizes.clear();
      for (const auto& v : split(value("--sizes="))) o.sizes.push_back(std::stoll(v));
      sizes_given = true;
    } else if (a.rfind("--layouts=", 0) == 0) {
      o.layouts.clear();
      for (const auto& v : split(value("--layouts=")))
        o.layouts.push_back(v == "users" ? Layout::Users : Layout::Programs);
    } else if (a.rfind("--engines=", 0) == 0) {
      const std::string v = value("--engines=");
      o.store = v.find("store") != std::string::npos;
      o.sqlite = v.find("sqlite") != std::string::npos;
    } else if (a.rfind("--dir=", 0) == 0)
      o.dir = value("--dir=");
    else if (a.rfind("--table=", 0) == 0)
      o.table = value("--table=");
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  if (o.quick && !sizes_given) o.sizes = {10'000};
  o.cold = !o.quick && drop_page_cache();
  std::sort(o.sizes.begin(), o.sizes.end());
  if (o.dir.empty())
    o.dir =
        (std::filesystem::temp_directory_path() / ("orlevan-bench." + std::to_string(::getpid()))).string();
  return o;
}

void register_cases(Harness& h) {
  // Cold reads last: dropping the page cache also takes the other engine's clean pages.
  constexpr Case kCases[] = {
      Case::Add,   Case::Get,        Case::Locate,          Case::Scan,    Case::Put,        Case::DeleteAdd,
      Case::Build, Case::Contention, Case::ContentionRekey, Case::GetCold, Case::LocateCold, Case::ScanCold};
  // Pairing before case: the engines stay open across the cases of one pairing.
  constexpr Durability kPairings[] = {Durability::NoSync, Durability::Durable, Durability::DurableRollback};
  for (Layout l : h.options().layouts)
    for (std::int64_t n : h.options().sizes)
      for (Durability d : kPairings)
        for (Case c : kCases) {
          if (warm(c) != c && !h.options().cold) continue;
          const std::string name = std::string(info(l).name) + "/" + case_name(c) + "/" + std::to_string(n) +
                                   "/" + pairing_name(d);
          benchmark::RegisterBenchmark(name.c_str(),
                                       [&h, l, n, c, d](benchmark::State& st) {
                                         for (auto _ : st) {
                                           const Row r = h.run(l, n, c, d);
                                           st.SetIterationTime(std::max(r.store.seconds, 1e-9));
                                           if (!r.error.empty()) {
                                             st.SkipWithError(r.error.c_str());
                                             break;
                                           }
                                           st.counters["store_us"] = r.store_us();
                                           st.counters["sqlite_us"] = r.sqlite_us();
                                           st.counters["ratio"] =
                                               r.sqlite_us() > 0 ? r.store_us() / r.sqlite_us() : 0;
                                           st.counters["floor_us"] = r.floor_us;
                                           st.counters["fsync_op"] = r.syncs_per_op();
                                           st.counters["store_rss_kb"] = double(r.store.max_rss_kb);
                                         }
                                       })
              ->Iterations(1)
              ->UseManualTime()
              ->Unit(benchmark::kMicrosecond);
        }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::Harness h(bench::parse(argc, argv));
  std::filesystem::create_directories(h.options().dir);
  h.idle_rss_kb = bench::idle_child_rss_kb();
  bench::register_cases(h);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  h.end_session();
  std::FILE* table = h.options().table.empty() ? stdout : std::fopen(h.options().table.c_str(), "w");
  if (table) h.print(table);
  if (table && table != stdout) std::fclose(table);
  std::error_code ec;
  std::filesystem::remove_all(h.options().dir, ec);
  bool failed = false;
  for (const auto& r : h.rows()) failed |= !r.error.empty();
  return failed ? 1 : 0;
}
