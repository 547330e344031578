// split_text and collect_all_between over playlists, as link resolution and the download
// worker use them.
#include <benchmark/benchmark.h>

#include "inputs.hpp"
#include "text/extract.hpp"
#include "text/text.hpp"

namespace {

void BM_split_text_lines(benchmark::State& state) {
  // state.range(0) is the segment count; SetComplexityN below passes it on so the library can fit
  // the oN curve.
  const Text text(playlist(static_cast<int>(state.range(0))));
  const Text separator("\n");
  for (auto _ : state) benchmark::DoNotOptimize(split_text(text, separator));
  state.SetBytesProcessed(state.iterations() * text.size());
  state.SetComplexityN(state.range(0));
}

void BM_collect_all_between_playlist(benchmark::State& state) {
  const Text text(playlist(static_cast<int>(state.range(0))));
  CollectOptions options;
  options.keep_left_delimiter = true;
  options.keep_right_delimiter = true;
  // The list is declared once and reused by every iteration, so each timed call does no allocation
  // of its own list.
  TextList items;
  for (auto _ : state) collect_all_between(text, "http://", ".ts", items, options);
  // After timing, the list must hold one item per segment; otherwise the run is reported as
  // failed.
  if (list_size(items) != state.range(0)) state.SkipWithError("segments missing");
  state.SetBytesProcessed(state.iterations() * text.size());
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_split_text_lines)
    ->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_collect_all_between_playlist)
    ->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
