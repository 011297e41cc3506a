// Screen benchmarks: the program's own procedures on a console that sends every flush through the
// real renderer into a counting sink, with the fake clock (no wait costs time). Cases:
//
//   MenuMove/truecolor:{0,1}     Down in the main menu: time per key and bytes per key
//   TableScroll/{USRLST,USREDIT}[_truecolor]
//                                Down on the bottom row of a table: one scroll_area of the table
//                                area (13x67, 12x43) plus the new row; time and bytes per key
//   FullRedraw/truecolor:{0,1}   everything sent again for the busiest screen, USER_UPD over
//                                USREDIT over USERS over MAIN: time and bytes per redraw
//
// truecolor:0 is the 16-colour SGR output, 1 the exact palette as 24-bit colour.
//
// Time per key is measured from one key read to the next, so it holds all the processing of the
// key and the flush that shows it. bytes_per_key is all that reaches the terminal in that span
// (max_bytes_per_key the most for one key; flushes_per_key counts the flushes, most of them
// sending one key's change and the rest nothing).
//
// The users file (5,000 users, every field filled) is made once under
// $TMPDIR/orlevan-bench-screen and reused by later runs. ORLEVAN_BENCH_SHOW=1 prints the characters
// of the busy screen (code page 437) to stderr.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "app/browse_table.h"
#include "app/procedures.h"
#include "app/program.h"
#include "bench/support/users_file.h"
#include "platform/keys.h"
#include "platform/renderer.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_speaker.h"

namespace {

namespace key = platform::key;

constexpr long kUsers = 5'000;
constexpr int kScrolls = 4'000;  // below kUsers - a page, so every Down scrolls

// Every field of a user filled, the names pseudo-random so that neighbouring rows differ.
void fill_user(std::uint8_t* rec, std::uint32_t& x) {
  namespace bbs = data::bbs;
  auto word = [&](int n) {
    std::string s;
    for (int c = 0; c < n; ++c) {
      x = x * 1103515245u + 12345u;
      s += char((c == 0 ? 'A' : 'a') + (x >> 16) % 26);
    }
    return s;
  };
  bbs::LNAME.set_text(rec, word(9));
  bbs::FNAME.set_text(rec, word(7));
  bbs::ADDR1.set_text(rec, "1234 " + word(10) + " Street");
  bbs::ADDR2.set_text(rec, "Apartment " + word(3));
  bbs::CITY.set_text(rec, word(11));
  bbs::STATE.set_text(rec, "TX");
  bbs::ZIP.set_number(rec, 75000 + x % 999);
  bbs::HOMENUM.set_number(rec, 2145550000LL + x % 9999);
  bbs::OTHERNUM.set_number(rec, 8175550000LL + x % 9999);
  bbs::SYSOP.set_text(rec, "Y");
  bbs::BBSNAME.set_text(rec, "The " + word(8) + " Board");
  bbs::BBSNUM.set_number(rec, 9725550000LL + x % 9999);
  bbs::SECLVL.set_number(rec, x % 256);
  bbs::FIRSTCALL.set_number(rec, 69'000 + x % 3000);
  bbs::SUBDATE.set_number(rec, 72'000 + x % 3000);
}

std::string users_folder() {
  std::uint32_t x = 4321;
  return benchsupport::users_folder("orlevan-bench-screen", kUsers,
                                    [&](std::uint8_t* rec, long) { fill_user(rec, x); });
}

// Thrown by a key source to end the procedures.
struct Done {};

// The console of these benchmarks: keys from a script, then from `source`; every flush goes
// through the real renderer and only the bytes are kept (counted).
class CountingConsole final : public platform::Console {
 public:
  CountingConsole(fakes::FakeClock& clock, platform::RenderConfig cfg) : clock_(clock), renderer_(cfg) {}

  std::deque<int> script;
  std::function<int()> source;  // a blocking read past the script; without it the run ends
  std::uint64_t bytes = 0, flushes = 0;

  void flush() override {
    out_.clear();
    renderer_.render(video_, out_);
    bytes += out_.size();
    ++flushes;
    benchmark::DoNotOptimize(out_.data());
  }
  int read_key(int timeout_ms = -1) override {
    flush();
    if (!script.empty()) {
      const int k = script.front();
      script.pop_front();
      return k;
    }
    if (timeout_ms >= 0) {  // nothing typed within the wait
      clock_.t += timeout_ms;
      return key::None;
    }
    if (!source) throw Done{};
    return source();
  }
  int peek_key(int timeout_ms = 0) override {
    flush();
    if (!script.empty()) return script.front();
    clock_.t += timeout_ms > 0 ? timeout_ms : 0;
    return key::None;
  }

 private:
  fakes::FakeClock& clock_;
  platform::Renderer renderer_;
  std::string out_;
};

// One station over the users file, its console counting what it sends.
struct Env {
  fakes::FakeClock clock;
  CountingConsole console;
  fakes::FakeSpeaker speaker;
  app::Services services{console, clock, speaker, platform::real_file_system()};
  app::Program program{services, users_folder(), benchsupport::no_sync()};

  explicit Env(platform::RenderConfig cfg = {}) : console(clock, cfg) {
    program.station.SHARE(program.station.BBS());
  }
  template <class Fn>
  void run(Fn procedure) {
    try {
      procedure(program);
    } catch (const Done&) {
    }
  }
};

// Each key read past the script is one iteration: the time between two reads is one key's
// processing and its flush.
template <class Fn>
void per_key(benchmark::State& state, Env& env, int key_code, Fn procedure) {
  std::uint64_t bytes0 = 0, flushes0 = 0, last = 0, most = 0;
  bool first = true;
  env.console.source = [&] {
    const std::uint64_t now = env.console.bytes;
    if (first) bytes0 = last = now, flushes0 = env.console.flushes, first = false;
    most = std::max(most, now - last);
    last = now;
    if (!state.KeepRunning()) throw Done{};
    return key_code;
  };
  env.run(procedure);
  const double n = double(state.iterations());
  state.counters["bytes_per_key"] = double(env.console.bytes - bytes0) / n;
  state.counters["max_bytes_per_key"] = double(most);
  state.counters["flushes_per_key"] = double(env.console.flushes - flushes0) / n;
  state.counters["us_per_key"] = benchmark::Counter(
      n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

platform::RenderConfig colours(const benchmark::State& state) {
  return {.colours = state.range(0) != 0 ? platform::ColourMode::Truecolor : platform::ColourMode::Sixteen};
}

void MenuMove(benchmark::State& state) {
  Env env(colours(state));
  env.console.script = {key::Enter};  // the title screen
  per_key(state, env, key::Down, &app::MAIN);
}
BENCHMARK(MenuMove)->ArgName("truecolor")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void TableScroll(benchmark::State& state, const app::BrowseTableDef& def, bool truecolor) {
  Env env({.colours = truecolor ? platform::ColourMode::Truecolor : platform::ColourMode::Sixteen});
  env.console.script.assign(std::size_t(def.page_size - 1), key::Down);  // the bar to the bottom row
  per_key(state, env, key::Down, [&](app::Program& p) { app::run_browse_table(p, def); });
}
BENCHMARK_CAPTURE(TableScroll, USRLST, app::kUsrLstTable, false)
    ->Iterations(kScrolls)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TableScroll, USRLST_truecolor, app::kUsrLstTable, true)
    ->Iterations(kScrolls)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TableScroll, USREDIT, app::kUsrEditTable, false)
    ->Iterations(kScrolls)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TableScroll, USREDIT_truecolor, app::kUsrEditTable, true)
    ->Iterations(kScrolls)
    ->Unit(benchmark::kMicrosecond);

// The screen as the user form shows it over the users table over the users menu over the main
// menu: the title, USER MENU, EDIT USERS, Enter on the first user.
platform::Video busy_screen() {
  Env env;
  env.console.script = {key::Enter, key::Enter, key::Down, key::Enter, key::Enter};
  std::optional<platform::Video> shown;
  env.console.source = [&]() -> int {
    if (env.program.ui.depth() == 4) shown = env.console.video();
    throw Done{};
  };
  env.run(&app::MAIN);
  if (!shown) {
    std::fprintf(stderr, "the user form did not open over the three screens below it\n");
    std::exit(1);
  }
  if (std::getenv("ORLEVAN_BENCH_SHOW"))
    for (int r = 1; r <= platform::kRows; ++r) std::fprintf(stderr, "%s\n", shown->text(r).c_str());
  return *shown;
}

void FullRedraw(benchmark::State& state) {
  static const platform::Video busy = busy_screen();
  platform::Renderer r(colours(state));
  platform::Video v = busy;
  std::string out;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    v.full_redraw = true;
    out.clear();
    r.render(v, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_flush"] = double(bytes) / double(state.iterations());
}
BENCHMARK(FullRedraw)->ArgName("truecolor")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
