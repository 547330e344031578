// find_text against memmem on the same bytes, the match at the very end.
#include <benchmark/benchmark.h>

#include <cstring>

#include "inputs.hpp"
#include "text/text.hpp"

namespace {

const char kAsciiSought[] = "needle!";
const char kCp936Sought[] = "\xD6\xD0\xCE\xC4\xB5\xC4";  // three characters

void run_find_text(benchmark::State& state, const std::string& base, const char* sought) {
  const Text text(base + sought);
  const Text wanted(sought);
  for (auto _ : state) benchmark::DoNotOptimize(find_text(text, wanted));
  // A match at the end starts at the text's size minus the sought size, and the expected value is
  // that start plus one: for 10 bytes and a 7-byte sought text, 4.
  if (find_text(text, wanted) != text.size() - wanted.size() + 1) state.SkipWithError("not found");
  state.SetBytesProcessed(state.iterations() * text.size());
  state.SetComplexityN(text.size());
}

void run_memmem(benchmark::State& state, const std::string& base, const char* sought) {
  const std::string text = base + sought;
  const std::size_t m = std::strlen(sought);
  // memmem's result is not checked; only its time is compared.
  for (auto _ : state) benchmark::DoNotOptimize(memmem(text.data(), text.size(), sought, m));
  state.SetBytesProcessed(state.iterations() * text.size());
  state.SetComplexityN(text.size());
}

void BM_find_text_ascii(benchmark::State& state) {
  // range(0) is the base text's size in MiB, and the sought text is appended after it.
  run_find_text(state, ascii_text(state.range(0) * kMiB), kAsciiSought);
}
void BM_memmem_ascii(benchmark::State& state) {
  run_memmem(state, ascii_text(state.range(0) * kMiB), kAsciiSought);
}
void BM_find_text_cp936(benchmark::State& state) {
  run_find_text(state, cp936_text(state.range(0) * kMiB), kCp936Sought);
}
void BM_memmem_cp936(benchmark::State& state) {
  run_memmem(state, cp936_text(state.range(0) * kMiB), kCp936Sought);
}

// The worst case of the character-start check: every trail byte begins a byte match.
void BM_find_text_trail_matches(benchmark::State& state) {
  std::string pairs;
  // range(0) MiB of bytes in two-byte pairs: Arg(16) gives 8,388,608 pairs.
  for (std::size_t i = 0; i < state.range(0) * kMiB / 2; ++i) pairs += "\xB0\xA1";
  const Text text(pairs);
  // The reversed pair matches the bytes at each odd offset, the second byte of one pair and the
  // first of the next, so find_text must reject every one of them and return -1.
  const Text sought("\xA1\xB0");
  for (auto _ : state) benchmark::DoNotOptimize(find_text(text, sought));
  if (find_text(text, sought) != -1) state.SkipWithError("found a match at a trail byte");
  state.SetBytesProcessed(state.iterations() * text.size());
  state.SetComplexityN(text.size());
}

}  // namespace

// The three sizes in MiB, shared by all five benchmarks, with times in milliseconds and a linear
// complexity fit.
#define SIZES_MIB Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
BENCHMARK(BM_find_text_ascii)->SIZES_MIB;
BENCHMARK(BM_memmem_ascii)->SIZES_MIB;
BENCHMARK(BM_find_text_cp936)->SIZES_MIB;
BENCHMARK(BM_memmem_cp936)->SIZES_MIB;
BENCHMARK(BM_find_text_trail_matches)->SIZES_MIB;
