#include <benchmark/benchmark.h>

#include <variant>

#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"
#include "licence/licence_check.h"
#include "licence/licence_keys.h"
#include "tests/support/fake_platform.h"

namespace wren {
namespace {

// What a check of its licence adds to a program's start: reading the licence, one Ed25519 verification and the
// comparison of the codes, this machine's answers given (their cost is the press's, measured beside it). Goal:
// at most 1 ms on the build machine.
void BM_LicenceCheckAtStartUp(benchmark::State& state) {
  if (!CryptoReady()) {
    state.SkipWithError("libsodium did not start");
    return;
  }
  testing::FakePlatform machine;
  const CString code = PressMachineCode(machine).machine_code;
  const KeyPairTexts pair = NewKeyPair();
  LicenceFields fields;
  fields.product = "Acme Editor";
  fields.licensee = "Example Ltd.";
  fields.code = ToUtf8(code);
  fields.tolerated[IndexOf(Piece::kIpAddress)] = true;
  const std::string licence = IssueLicence(std::get<SecretKey>(ParseSecretKey(pair.secret_file)), fields);
  const Keyring key = std::get<Keyring>(ParseKeyring(pair.public_key));
  const DecodedMachineCode current = std::get<DecodedMachineCode>(DecodeMachineCodeExactly(code));
  for (auto _ : state) {
    const LicenceCheck check = CheckLicence(licence, key, std::string("Acme Editor"), current, 0);
    if (check.verdict != LicenceVerdict::kHolds) {
      state.SkipWithError("the licence does not hold");
      return;
    }
    benchmark::DoNotOptimize(check.verdict);
  }
}
BENCHMARK(BM_LicenceCheckAtStartUp)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wren
