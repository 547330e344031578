// utf8_to_gbk over UTF-8 Chinese text with some ASCII.
#include <benchmark/benchmark.h>

#include "inputs.hpp"
#include "text/codepage.hpp"

namespace {

void BM_utf8_to_gbk(benchmark::State& state) {
  const Text text(utf8_text(state.range(0) * kMiB));
  for (auto _ : state) benchmark::DoNotOptimize(utf8_to_gbk(text));
  // Checked once after timing, so a conversion that yields nothing is reported as an error instead
  // of a fast result.
  if (utf8_to_gbk(text).empty()) state.SkipWithError("nothing converted");
  // Counts input bytes, not output bytes.
  state.SetBytesProcessed(state.iterations() * text.size());
  state.SetComplexityN(text.size());
}

}  // namespace

BENCHMARK(BM_utf8_to_gbk)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
