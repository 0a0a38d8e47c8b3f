#include <benchmark/benchmark.h>

#include <string>

#include "report/pasted_code.h"

namespace wren {
namespace {

// A code that mail broke at every character, repeated: each break is a step of damage the reader names with
// its position, and naming them all takes time in proportion to the text (the counter shows it per break).
void BM_ReadPastedCodeWithLineBreaks(benchmark::State& state) {
  const std::string code = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
  std::string text;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    text += code[static_cast<std::size_t>(i) % code.size()];
    text += "\r\n";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadPasted(text, true).damage.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadPastedCodeWithLineBreaks)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wren
