// The licence reader on arbitrary bytes: it either reads a licence, and then the licence written again from its
// fields reads back to the same fields and signature (and the same signed bytes), or it names a line and a
// reason. Any text checked against a key gets a verdict, never a crash or an exception: "not a licence" exactly
// when the reader refused it, else one of a genuine licence's verdicts once the key has signed what it read, the
// clock's and the expiry's as its dates say.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "identity/machine_code_reader.h"
#include "identity/text.h"
#include "licence/calendar.h"
#include "licence/licence_check.h"
#include "licence/licence_format.h"
#include "licence/licence_keys.h"

namespace {

constexpr std::int64_t kDay = 86400;

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

const wren::DecodedMachineCode& SomeMachine() {
  static const wren::DecodedMachineCode code = std::get<wren::DecodedMachineCode>(wren::DecodeMachineCodeExactly(
      wren::FromUtf8("FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU").value()));
  return code;
}

const wren::SecretKey& FuzzKey() {
  static const wren::SecretKey key =
      std::get<wren::SecretKey>(wren::ParseSecretKey(wren::NewKeyPair().secret_file));
  return key;
}

// The fields the text held, signed with this key, checked by it at the edges of the days it speaks of.
void CheckSignedAtEveryEdge(const wren::LicenceFields& fields) {
  const std::string text = wren::IssueLicence(FuzzKey(), fields);
  if (text.size() > wren::kLargestLicence) {
    return;  // the text held a signature shorter than any key makes, and no room was left for a real one
  }
  const wren::Keyring keyring{{wren::PublicKeyOf(FuzzKey())}};
  const wren::DecodedMachineCode licensed = std::get<wren::DecodedMachineCode>(
      wren::DecodeMachineCodeExactly(wren::FromUtf8(fields.code).value()));
  const std::int64_t first_day = (wren::DaysSinceEpoch(fields.issued) - 1) * kDay;
  const std::optional<std::int64_t> end =
      fields.expires ? std::optional<std::int64_t>((wren::DaysSinceEpoch(*fields.expires) + 1) * kDay) : std::nullopt;
  for (const std::int64_t now : {std::int64_t{0}, first_day - 1, first_day, end.value_or(0) - 1, end.value_or(0),
                                 std::int64_t{253402300799}}) {
    const wren::LicenceCheck check = wren::CheckLicence(text, keyring, std::nullopt, licensed, now);
    const wren::LicenceVerdict expected = now < first_day        ? wren::LicenceVerdict::kClockBehind
                                          : end && now >= *end ? wren::LicenceVerdict::kExpired
                                                               : wren::LicenceVerdict::kHolds;
    Require(check.verdict == expected && check.licence.has_value());
    Require((check.verdict == wren::LicenceVerdict::kHolds) == check.reason.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::variant<wren::Licence, wren::LicenceFormatError> parsed = wren::ParseLicence(text);
  const bool crypto = wren::CryptoReady();
  const wren::Keyring zeros{{wren::PublicKey{}}};  // all zeros: no licence can hold under it
  if (const auto* error = std::get_if<wren::LicenceFormatError>(&parsed)) {
    Require(!error->reason.empty());
    if (crypto) {
      const wren::LicenceCheck check = wren::CheckLicence(text, zeros, "Acme", SomeMachine(), 0);
      Require(check.verdict == wren::LicenceVerdict::kNotALicence && !check.licence &&
              check.reason == error->reason && check.line == error->line);
    }
    return 0;
  }
  const wren::Licence& licence = std::get<wren::Licence>(parsed);
  const std::string written = wren::LicenceText(licence.fields, licence.signature);
  const std::variant<wren::Licence, wren::LicenceFormatError> again = wren::ParseLicence(written);
  const auto* reread = std::get_if<wren::Licence>(&again);
  Require(reread != nullptr && reread->signature == licence.signature &&
          wren::SignedBytes(reread->fields) == wren::SignedBytes(licence.fields));
  if (crypto) {
    const wren::DecodeResult current = wren::DecodeMachineCodeExactly(wren::FromUtf8(licence.fields.code).value());
    const wren::LicenceCheck check =
        wren::CheckLicence(text, zeros, std::nullopt, std::get<wren::DecodedMachineCode>(current), 0);
    Require(check.verdict == wren::LicenceVerdict::kNotSignedByKey);
    CheckSignedAtEveryEdge(licence.fields);
  }
  return 0;
}
