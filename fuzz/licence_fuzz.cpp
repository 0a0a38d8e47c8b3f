// The licence reader on arbitrary bytes: it either reads a licence, and then the licence written again from its
// fields reads back to the same fields and signature (and the same signed bytes), or it names a line and a
// reason. A check against a key never crashes, whatever the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "identity/machine_code_reader.h"
#include "identity/text.h"
#include "licence/licence_check.h"
#include "licence/licence_format.h"
#include "licence/licence_keys.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::variant<wren::Licence, wren::LicenceFormatError> parsed = wren::ParseLicence(text);
  if (const auto* error = std::get_if<wren::LicenceFormatError>(&parsed)) {
    Require(!error->reason.empty());
    return 0;
  }
  const wren::Licence& licence = std::get<wren::Licence>(parsed);
  const std::string written = wren::LicenceText(licence.fields, licence.signature);
  const std::variant<wren::Licence, wren::LicenceFormatError> again = wren::ParseLicence(written);
  const auto* reread = std::get_if<wren::Licence>(&again);
  Require(reread != nullptr && reread->signature == licence.signature &&
          wren::SignedBytes(reread->fields) == wren::SignedBytes(licence.fields));
  if (wren::CryptoReady()) {
    const wren::Keyring keyring{{wren::PublicKey{}}};  // all zeros: no licence can hold under it
    const wren::DecodeResult current = wren::DecodeMachineCodeExactly(wren::FromUtf8(licence.fields.code).value());
    const wren::LicenceCheck check =
        wren::CheckLicence(text, keyring, std::nullopt, std::get<wren::DecodedMachineCode>(current), 0);
    Require(check.verdict == wren::LicenceVerdict::kNotSignedByKey);
  }
  return 0;
}
