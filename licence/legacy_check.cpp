#include "licence/legacy_check.h"

#include <utility>
#include <variant>

#include "identity/machine_code_reader.h"

namespace wren {
namespace {

DecodedMachineCode Decoded(const std::string& code) {
  // Both codes were composed here, so each reads exactly.
  return std::get<DecodedMachineCode>(DecodeMachineCodeExactly(FromUtf8(code).value_or(CString())));
}

// Each refused language or zone that the session's 1.x reading explains: "language: probably ...; time_zone: ...".
std::optional<std::string> LegacyHints(const LicenceCheck& check, const LegacyCode& here) {
  const DecodedRows licensed = RowsOfDecoded(Decoded(check.licence->fields.code));
  std::string hints;
  for (const Piece piece : {Piece::kTimeZone, Piece::kLanguage}) {
    const std::size_t i = IndexOf(piece);
    if (!check.refused[i]) {
      continue;
    }
    if (const std::optional<std::string> hint =
            LegacyReadingHint(here, piece, licensed.texts[i], here.machine_texts[i])) {
      hints += (hints.empty() ? "" : "; ") + std::string(kPieces[i].key) + ": " + *hint;
    }
  }
  return hints.empty() ? std::nullopt : std::optional<std::string>(hints);
}

}  // namespace

LicenceCheckHere CheckLicenceHere(std::string_view text, const Keyring& keyring,
                                  const std::optional<std::string>& product, const LegacyCode& here,
                                  std::int64_t now) {
  LicenceCheckHere result{CheckLicence(text, keyring, product, Decoded(here.machine_code), now), std::nullopt};
  LicenceCheck& check = result.check;
  if (check.verdict != LicenceVerdict::kOtherMachine || !DiffersFromMachine(here)) {
    return result;
  }
  // Held against the 1.x code, the pieces that differ are those from it (a tolerated address, say): the language
  // and the zone that made the difference are the detail's. A verdict asked after the machine's comes from it too.
  LicenceCheck as_legacy = CheckLicence(text, keyring, product, Decoded(here.code), now);
  if (as_legacy.verdict != LicenceVerdict::kOtherMachine) {
    result.check = std::move(as_legacy);
    if (result.check.verdict == LicenceVerdict::kHolds) {
      result.detail = HoldsAsLegacyCode(here);
    }
    return result;
  }
  result.detail = LegacyHints(check, here);
  return result;
}

}  // namespace wren
