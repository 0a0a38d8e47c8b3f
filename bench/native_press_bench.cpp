// A press against this machine's own answers, beside the one lookup a press cannot avoid: the resolver lookup
// of the host's own name. The goal is that a press costs no more than the lookups it must make.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "identity/machine_code.h"
#include "identity/probes/platform.h"

namespace wren {
namespace {

void BM_HostNameLookup(benchmark::State& state) {
  Platform& platform = NativePlatform();
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform.HostIpv4Address());
  }
}
BENCHMARK(BM_HostNameLookup)->Unit(benchmark::kMicrosecond);

void BM_WholePressOnThisMachine(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(PressMachineCode(NativePlatform()).machine_code.data());
  }
}
BENCHMARK(BM_WholePressOnThisMachine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wren

namespace wren {
namespace {

// Each of the other queries of a press on its own, to see where a press spends its time.
void BM_NativeQuery(benchmark::State& state) {
  Platform& platform = NativePlatform();
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        benchmark::DoNotOptimize(platform.LocalHourAtTimeZero());
        break;
      case 1:
        benchmark::DoNotOptimize(platform.SystemDefaultLanguage());
        break;
      case 2:
        benchmark::DoNotOptimize(platform.ReadDriveZeroSerial());
        break;
      default:
        benchmark::DoNotOptimize(platform.IdentifyProcessor());
        break;
    }
  }
  static const char* const kNames[] = {"local time at 0", "language", "drive 0 serial", "processor identification"};
  state.SetLabel(kNames[std::min<std::int64_t>(state.range(0), 3)]);
}
BENCHMARK(BM_NativeQuery)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wren
