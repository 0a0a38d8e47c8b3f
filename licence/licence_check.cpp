#include "licence/licence_check.h"

#include <algorithm>

#include "identity/code_escapes.h"
#include "identity/licence_rule.h"

namespace wren {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

LicenceCheck CheckLicence(std::string_view text, const Keyring& keyring, const std::optional<std::string>& product,
                          const DecodedMachineCode& current, std::int64_t now) {
  LicenceCheck check;
  check.keyring_size = keyring.keys.size();
  std::variant<Licence, LicenceFormatError> parsed = ParseLicence(text);
  if (const auto* error = std::get_if<LicenceFormatError>(&parsed)) {
    check.reason = error->reason;
    check.line = error->line;
    return check;
  }
  const Licence& licence = check.licence.emplace(std::get<Licence>(std::move(parsed)));
  // Every key the licence may name (two keys may share an id), each asked in turn.
  std::string ids;
  bool named = false;
  for (std::size_t i = 0; i < keyring.keys.size() && !check.signer; ++i) {
    const std::string key_id = KeyId(keyring.keys[i]);
    ids += (ids.empty() ? "" : ", ") + key_id;
    if (licence.fields.key_id != key_id) {
      continue;
    }
    named = true;
    if (SignatureHolds(keyring.keys[i], SignedBytes(licence.fields), licence.signature)) {
      check.signer = keyring.keys[i];
      check.signer_position = i + 1;
    }
  }
  if (!named) {
    check.verdict = LicenceVerdict::kNotSignedByKey;
    check.reason = "the licence names another key (key id " + licence.fields.key_id +
                   (keyring.keys.size() == 1 ? "; this key's id is " : "; the keyring's ids are ") + ids + ")";
    return check;
  }
  if (!check.signer) {
    check.verdict = LicenceVerdict::kNotSignedByKey;
    check.reason = "the signature does not match: the licence was altered after it was signed, or forged";
    return check;
  }
  if (product && !licence.fields.product.empty() && licence.fields.product != *product) {
    check.verdict = LicenceVerdict::kOtherProduct;
    check.reason = "the licence is for the product \"" + EscapedForTerminal(licence.fields.product) + "\", not \"" +
                   EscapedForTerminal(*product) + "\"";
    return check;
  }
  // A clock set back before the day of issue would bring every short licence back; a day's grace keeps a clock
  // a few hours off, or one that keeps local time as UTC, from refusing a licence issued today.
  if (now < (DaysSinceEpoch(licence.fields.issued) - 1) * kSecondsPerDay) {
    check.verdict = LicenceVerdict::kClockBehind;
    check.reason = "the clock is behind this licence: it was issued on " + FormatDate(licence.fields.issued);
    return check;
  }
  if (licence.fields.expires && now >= (DaysSinceEpoch(*licence.fields.expires) + 1) * kSecondsPerDay) {
    check.verdict = LicenceVerdict::kExpired;
    check.reason = "the licence expired at the end of " + FormatDate(*licence.fields.expires) + " (UTC)";
    return check;
  }
  // ParseLicence has read the code as a code already.
  const DecodeResult licensed = DecodeMachineCodeExactly(FromUtf8(licence.fields.code).value_or(CString()));
  check.differing = DifferingPieces(std::get<DecodedMachineCode>(licensed), current);
  for (std::size_t i = 0; i < kPieceCount; ++i) {
    check.refused[i] = check.differing[i] && !licence.fields.tolerated[i];
  }
  if (!HoldsLicence(check.differing, licence.fields.tolerated)) {
    check.verdict = LicenceVerdict::kOtherMachine;
    std::string pieces;
    for (const PieceFacts& facts : kPieces) {
      if (check.refused[IndexOf(facts.piece)]) {
        pieces += (pieces.empty() ? "" : ", ") + std::string(facts.key);
      }
    }
    check.reason = "the licence is for another machine: " + pieces + " differ" +
                   (pieces.find(',') == std::string::npos ? "s" : "") + " and the licence does not tolerate it";
    return check;
  }
  check.verdict = LicenceVerdict::kHolds;
  return check;
}

std::string IssueLicence(const SecretKey& key, LicenceFields fields) {
  fields.key_id = KeyId(PublicKeyOf(key));
  // Signed in the order a reader puts them in, whatever order they came in.
  std::sort(fields.extra.begin(), fields.extra.end(),
            [](const ExtraField& a, const ExtraField& b) { return a.name < b.name; });
  return LicenceText(fields, SignedBase64(key, SignedBytes(fields)));
}

}  // namespace wren
