#include <benchmark/benchmark.h>

#include "app/shell/globals.h"
#include "tests/support/fake_platform.h"

namespace wren {
namespace {

// One press of the button with instant platform answers: the cost of the composition itself.
void BM_WholePressWithFakePlatform(benchmark::State& state) {
  testing::FakePlatform fake;
  const ScopedPlatform installed(fake);
  for (auto _ : state) {
    benchmark::DoNotOptimize(BuildMachineCode().machine_code.data());
  }
}
BENCHMARK(BM_WholePressWithFakePlatform);

}  // namespace
}  // namespace wren
