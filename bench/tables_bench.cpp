// Browse-table benchmarks: the processing of one key, over users files of 10^4, 10^5 and 10^6
// records, with the fake console and clock (the typing pause costs no time).
//
//   PageFill/N     PgDn: anchor on the last row, read a page on, show it
//   Locator/N      a typed letter after the typing pause: one key search and a page
//   LineScroll/N   Down on the bottom row: anchor, read one record, move the area one line
//
// The files are made once per size under $TMPDIR/orlevan-bench-tables (10^6 users take a while
// the first time) and reused by later runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/browse_table.h"
#include "app/program.h"
#include "bench/support/users_file.h"
#include "platform/keys.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/fake_speaker.h"

namespace {

namespace key = platform::key;
namespace fs = std::filesystem;

constexpr int kKeysPerRun = 200;

// A users file of n records with pseudo-random last names, made once.
std::string users_folder(long n) {
  return benchsupport::users_folder("orlevan-bench-tables/users-" + std::to_string(n), n,
                                    [](std::uint8_t* rec, long i) {
                                      std::uint32_t x = 12345u + std::uint32_t(i) * 2654435761u;
                                      std::string last;
                                      for (int c = 0; c < 8; ++c) {
                                        x = x * 1103515245u + 12345u;
                                        last += char('A' + (x >> 16) % 26);
                                      }
                                      data::bbs::LNAME.set_text(rec, last);
                                      data::bbs::FNAME.set_text(rec, "FIRST");
                                    });
}

struct Env {
  fakes::FakeClock clock;
  fakes::FakeConsole console{clock};
  fakes::FakeSpeaker speaker;
  app::Services services{console, clock, speaker, platform::real_file_system()};
  std::unique_ptr<app::Program> program;

  explicit Env(long n) {
    program = std::make_unique<app::Program>(services, users_folder(n), benchsupport::no_sync());
    program->station.SHARE(program->station.BBS());
  }
  // Runs the users table over the queued keys; it stops where the keys run out.
  void run() {
    try {
      app::run_browse_table(*program, app::kUsrEditTable);
    } catch (const fakes::OutOfKeys&) {
    }
  }
};

template <class Queue>
void per_key(benchmark::State& state, Queue queue) {
  Env env(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    queue(env.console);
    state.ResumeTiming();
    env.run();
  }
  state.SetItemsProcessed(state.iterations() * kKeysPerRun);
  state.counters["us_per_key"] = benchmark::Counter(double(state.iterations() * kKeysPerRun),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::OneK::kIs1000);
}

void PageFill(benchmark::State& state) {
  per_key(state, [](fakes::FakeConsole& c) {
    for (int i = 0; i < kKeysPerRun; ++i) {
      c.push(key::PgDn);
      c.push_pause(600);
    }
  });
}

void Locator(benchmark::State& state) {
  per_key(state, [](fakes::FakeConsole& c) {
    for (int i = 0; i < kKeysPerRun; ++i) {
      c.push('A' + i * 7 % 26);
      c.push_pause(600);
    }
  });
}

void LineScroll(benchmark::State& state) {
  per_key(state, [](fakes::FakeConsole& c) {
    c.push(key::End);
    for (int i = 0; i < kKeysPerRun; ++i) {
      c.push(key::Down);
      c.push_pause(600);
    }
  });
}

}  // namespace

BENCHMARK(PageFill)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Locator)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LineScroll)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
