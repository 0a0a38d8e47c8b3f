#include <benchmark/benchmark.h>

#include "identity/replace_all.h"

namespace wren {
namespace {

// A text of one repeated character in which every character matches: "a" -> "aa" grows the text at every
// position (the worst case for splicing in place), "-" -> "" removes every character, as the dash pass does.
void BM_ReplaceAllEveryCharacter(benchmark::State& state, wchar_t fill, const wchar_t* searched,
                                 const wchar_t* replacement) {
  const CString input(static_cast<std::size_t>(state.range(0)), fill);
  for (auto _ : state) {
    CString text = input;
    benchmark::DoNotOptimize(ReplaceAll(text, searched, replacement));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(BM_ReplaceAllEveryCharacter, Grows, L'a', L"a", L"aa")
    ->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();
BENCHMARK_CAPTURE(BM_ReplaceAllEveryCharacter, Removed, L'-', L"-", L"")
    ->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();

}  // namespace
}  // namespace wren
