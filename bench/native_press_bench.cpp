// A press against this machine's own answers, beside the one lookup a press cannot avoid: the resolver lookup
// of the host's own name. The goal is that a press costs no more than the lookups it must make.
#include <benchmark/benchmark.h>

#include <array>

#include "identity/machine_code.h"
#include "identity/probes/platform.h"

namespace wren {
namespace {

void BM_HostNameLookup(benchmark::State& state) {
  Platform& platform = NativePlatform();
  for (auto _ : state) {
    std::array<char, kHostNameBufferSize> name{};
    platform.HostName(name);
    benchmark::DoNotOptimize(platform.ResolveHostAddresses(name.data()));
  }
}
BENCHMARK(BM_HostNameLookup)->Unit(benchmark::kMicrosecond);

void BM_WholePressOnThisMachine(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(BuildMachineCode().machine_code.data());
  }
}
BENCHMARK(BM_WholePressOnThisMachine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wren
