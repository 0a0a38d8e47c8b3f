#include <benchmark/benchmark.h>

#include "identity/replace_all.h"

namespace wren {
namespace {

// Worst case for splicing in place: every character matches and every replacement grows the text.
void BM_ReplaceAllEveryCharacterGrows(benchmark::State& state) {
  const CString input(static_cast<std::size_t>(state.range(0)), L'a');
  for (auto _ : state) {
    CString text = input;
    benchmark::DoNotOptimize(ReplaceAll(text, L"a", L"aa"));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReplaceAllEveryCharacterGrows)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();

// Every character removed, as the dash pass does to a serial of dashes.
void BM_ReplaceAllEveryCharacterRemoved(benchmark::State& state) {
  const CString input(static_cast<std::size_t>(state.range(0)), L'-');
  for (auto _ : state) {
    CString text = input;
    benchmark::DoNotOptimize(ReplaceAll(text, L"-", L""));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplaceAllEveryCharacterRemoved)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();

}  // namespace
}  // namespace wren
