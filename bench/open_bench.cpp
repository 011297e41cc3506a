// The first SHARE of a folder whose log is nearly full (about 4 MiB, just under a checkpoint):
// after a clean close (nothing to replay) against a file whose header names no durable point, as
// every file did before the clean close left one (the whole log replayed and written in place).
// Both run interleaved in one process; each reports its best and its median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "data/station.h"
#include "tests/fakes/fake_clock.h"

namespace {

namespace fs = std::filesystem;

// Fills a users file whose log holds `records` ADDs, closed cleanly.
void make_folder(const fs::path& dir, long records) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  fakes::FakeClock clock;
  data::ThrowingHost host(platform::real_file_system(), clock);
  data::StoreOptions o;
  o.sync = false;
  data::Station st(host, o, dir.string());
  auto& f = st.BBS();
  st.CREATE(f);
  st.SHARE(f);
  for (long i = 0; i < records; ++i) {
    st.CLEAR(f);
    data::bbs::LNAME.set_text(f.data(), "NAME" + std::to_string(i * 7919 % records));
    st.ADD(f);
  }
  st.CLOSE(f);
}

// The header with no durable point, as files of earlier versions have it.
void forget_durable_point(const fs::path& dat) {
  std::FILE* f = std::fopen(dat.c_str(), "r+b");
  std::uint8_t h[data::format::kHeaderSize];
  if (!f || std::fread(h, 1, sizeof h, f) != sizeof h) std::abort();
  data::format::put64(h + data::format::off::durable_seq, 0);
  data::format::put64(h + data::format::off::durable_end, 0);
  data::format::put32(h + data::format::off::checksum, data::format::header_checksum(h));
  std::fseek(f, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, f);
  std::fclose(f);
}

double open_us(const fs::path& dir) {
  fakes::FakeClock clock;
  data::ThrowingHost host(platform::real_file_system(), clock);
  data::Station st(host, {}, dir.string());
  const auto t0 = std::chrono::steady_clock::now();
  st.SHARE(st.BBS());
  const auto t1 = std::chrono::steady_clock::now();
  if (st.ERRORCODE() != 0) std::abort();
  st.CLOSE(st.BBS());
  return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

void FirstOpen(benchmark::State& state) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root = fs::path(tmp && *tmp ? tmp : "/tmp") / "orlevan-bench-open";
  const fs::path clean = root / "clean", whole = root / "whole";
  make_folder(clean, 2300);
  fs::remove_all(whole);
  fs::copy(clean, whole);
  forget_durable_point(whole / "BBSUSERS.DAT");
  std::vector<double> a, b;
  for (auto _ : state) {
    a.push_back(open_us(clean));
    b.push_back(open_us(whole));
  }
  auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["log_KiB"] = double(fs::file_size(clean / "BBSUSERS.WAL")) / 1024;
  state.counters["clean_best_us"] = best(a);
  state.counters["clean_median_us"] = median(a);
  state.counters["replay_best_us"] = best(b);
  state.counters["replay_median_us"] = median(b);
  fs::remove_all(root);
}
BENCHMARK(FirstOpen)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
