// orlevan-data's import against the store benchmark's own ADD case, on the same records.
//
// Both sides take the same N users of the benchmark generator into an empty folder: one through
// the store benchmark's ADD case (bench/support populate: Engine::add one by one), the other as a
// CSV text (made beforehand, not timed) through tools::import_csv, which reads the header, checks
// every row, creates the file as start-up would and ADDs each row. Each run is a forked child on
// fresh files; the two sides alternate, round after round, and each side's best round counts.
// Pairings: nosync (the store not syncing, as the store benchmark adds whole files) and durable
// (every ADD synced; fewer rows, the durable cases' way).
//
// Flags: --rows=N (default 100000), --durable-rows=N (default 2000, 0 to skip), --rounds=R
// (default 5), --dir=PATH (scratch; default under the temp directory).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/support/process.h"
#include "bench/support/store_engine.h"
#include "bench/support/workloads.h"
#include "data/host.h"
#include "data/station.h"
#include "platform/clock.h"
#include "tools/lib/exchange.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;

double now_s() { return double(platform::real_clock().now_ms()) / 1000.0; }

std::string fresh(const std::string& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

Sample adds(const std::string& dir, std::int64_t n, Durability d) {
  return run_in_child([&] {
    auto e = make_store_engine(Layout::Users, fresh(dir), d);
    return populate(*e, Generator(Layout::Users, 1), n, false);
  });
}

Sample import(const std::string& dir, const std::string& csv, std::int64_t n, bool sync) {
  return run_in_child([&] {
    fresh(dir);
    data::ThrowingHost host;
    data::StoreOptions opt;
    opt.sync = sync;
    data::Station s(host, opt, dir);
    const double t0 = now_s();
    const tools::Outcome o = tools::import_csv(s, *tools::table_named("users"), csv);
    Sample out;
    out.seconds = now_s() - t0;
    out.ops = o.added;
    if (o.status != 0 || o.added != n)
      std::snprintf(out.error, sizeof out.error, "import: %s",
                    o.errors.empty() ? "short" : o.errors[0].c_str());
    return out;
  });
}

void pair(const std::string& dir, std::int64_t n, int rounds, Durability d) {
  const tools::Table& users = *tools::table_named("users");
  std::string csv = tools::header_row(users) + "\r\n";
  const Generator g(Layout::Users, 1);
  for (std::int64_t i = 0; i < n; ++i) {
    tools::append_row(users, g.record(std::uint64_t(i)).data(), csv);
    csv += "\r\n";
  }
  double best_add = 1e30, best_import = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const Sample a = adds(dir, n, d);
    const Sample b = import(dir, csv, n, d != Durability::NoSync);
    if (a.error[0] || b.error[0]) {
      std::fprintf(stderr, "%s%s\n", a.error, b.error);
      std::exit(1);
    }
    best_add = std::min(best_add, a.seconds);
    best_import = std::min(best_import, b.seconds);
  }
  std::printf("%-8s %8lld rows  ADD %8.3f s (%6.2f us/row)  import %8.3f s (%6.2f us/row)  ratio %.2f\n",
              d == Durability::NoSync ? "nosync" : "durable", (long long)n, best_add,
              best_add * 1e6 / double(n), best_import, best_import * 1e6 / double(n), best_import / best_add);
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t rows = 100'000, durable_rows = 2000;
  int rounds = 5;
  std::string dir = (fs::temp_directory_path() / "orlevan-import-bench").string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--rows=", 0) == 0)
      rows = std::stoll(a.substr(7));
    else if (a.rfind("--durable-rows=", 0) == 0)
      durable_rows = std::stoll(a.substr(15));
    else if (a.rfind("--rounds=", 0) == 0)
      rounds = std::stoi(a.substr(9));
    else if (a.rfind("--dir=", 0) == 0)
      dir = a.substr(6);
    else
      return std::fprintf(stderr, "unknown flag %s\n", argv[i]), 2;
  }
  std::printf("best of %d interleaved rounds, scratch %s\n", rounds, dir.c_str());
  pair(dir, rows, rounds, Durability::NoSync);
  if (durable_rows > 0) pair(dir, durable_rows, rounds, Durability::Durable);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
