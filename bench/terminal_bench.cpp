// Terminal benchmarks. Cases:
//   HighlightMove/{0,1,2}     bytes sent for a menu bar moving one item (counter bytes_per_flush)
//   FullRedraw/{0,1,2}        bytes of a full redraw of a busy form screen (bytes_per_flush)
//   (argument 0: 16 colours, 1: 24-bit colour, 2: the 256-colour palette)
//   TypingOneCell             bytes for one typed character in a field
//   DecodeKeys                decoder throughput over a mix of keys, sequences and UTF-8
#include <benchmark/benchmark.h>

#include "platform/key_decoder.h"
#include "platform/renderer.h"
#include "tests/support/sample_screens.h"

namespace {

using platform::Renderer;
using platform::Video;
using testsupport::busy_screen;
using testsupport::menu_item;

// The array order fixes the meaning of the benchmark argument, so an added mode goes at the end.
// The argument is used as an index unchecked and must be 0, 1 or 2.
platform::ColourMode mode(const benchmark::State& state) {
  constexpr platform::ColourMode kModes[] = {platform::ColourMode::Sixteen, platform::ColourMode::Truecolor,
                                             platform::ColourMode::Palette256};
  return kModes[state.range(0)];
}

void HighlightMove(benchmark::State& state) {
  Renderer r({.colours = mode(state)});
  Video v;
  v.clear(0x1F);
  for (int n = 1; n <= 6; ++n) menu_item(v, n, n == 1 ? 0x70 : 0x1F);
  std::string out;
  // Draws the starting screen outside the loop, which keeps its bytes out of the average.
  r.render(v, out);
  int at = 1;
  std::size_t bytes = 0, flushes = 0;
  for (auto _ : state) {
    menu_item(v, at, 0x1F);
    // Steps 1 to 6 and back to 1, as 6 % 6 + 1 = 1.
    at = at % 6 + 1;
    menu_item(v, at, 0x70);
    out.clear();
    r.render(v, out);
    bytes += out.size(), ++flushes;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_flush"] = double(bytes) / double(flushes);
}
BENCHMARK(HighlightMove)->Arg(0)->Arg(1)->Arg(2);

void FullRedraw(benchmark::State& state) {
  Renderer r({.colours = mode(state)});
  Video v = busy_screen();
  std::string out;
  std::size_t bytes = 0, flushes = 0;
  for (auto _ : state) {
    // Nothing else in the screen changes between passes, so the redraw has to be asked for each
    // time.
    v.full_redraw = true;
    out.clear();
    r.render(v, out);
    bytes += out.size(), ++flushes;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_flush"] = double(bytes) / double(flushes);
}
BENCHMARK(FullRedraw)->Arg(0)->Arg(1)->Arg(2);

void TypingOneCell(benchmark::State& state) {
  Renderer r;
  Video v = busy_screen();
  std::string out;
  r.render(v, out);
  int col = 10;
  std::size_t bytes = 0, flushes = 0;
  for (auto _ : state) {
    // The letter follows the column: column 10 gives 'k' and column 26 gives 'a'. Columns run from
    // 10 to 60 and then start again.
    v.put(5, col, {std::uint8_t('a' + col % 26), 0x70});
    v.cursor = {.row = 5, .col = col + 1, .visible = true};
    col = col < 60 ? col + 1 : 10;
    out.clear();
    r.render(v, out);
    bytes += out.size(), ++flushes;
  }
  state.counters["bytes_per_flush"] = double(bytes) / double(flushes);
}
BENCHMARK(TypingOneCell);

void DecodeKeys(benchmark::State& state) {
  std::string input;
  // The literal is split after its last \x1b because a hex escape takes every hex digit that
  // follows, and the 'a' would become part of it.
  for (int i = 0; i < 200; ++i)
    input +=
        "hello\x1b[A\x1b[1;5H\x1b[27;5;13~\x1b[13;5u\xc3\xa9\x1bOj\r\x7f\x1b"
        "a\x1b[15;2~";
  // One decoder serves all passes, so any state left by one feed carries into the next. The time
  // passed in grows by 1 per feed and never goes back.
  platform::KeyDecoder d;
  std::int64_t t = 0;
  std::size_t keys = 0;
  for (auto _ : state) {
    d.feed(input, t += 1);
    // Empties the decoder after each feed, so events do not pile up from pass to pass and each one
    // is counted.
    for (platform::KeyEvent e; d.pop(e);) ++keys;
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
  state.counters["keys"] = benchmark::Counter(double(keys), benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeKeys);

}  // namespace

BENCHMARK_MAIN();
