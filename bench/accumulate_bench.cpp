// Accumulating downloaded pieces with concat_bytes, as the download worker does.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "text/text.hpp"

namespace {

// Each iteration starts empty and appends range(0) pieces of 1 KiB through a moved accumulator, so
// Arg(50000) builds 51,200,000 bytes; Complexity(oN) fits the time to the piece count.
void BM_concat_bytes_accumulate(benchmark::State& state) {
  const Bytes piece(std::string(1024, '\x47'));
  for (auto _ : state) {
    Bytes accumulated;
    for (int i = 0; i < state.range(0); ++i)
      accumulated = concat_bytes(std::move(accumulated), piece);
    benchmark::DoNotOptimize(accumulated.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_concat_bytes_accumulate)
    ->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
