#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "identity/machine_code_reader.h"
#include "licence/licence_format.h"
#include "licence/licence_keys.h"

namespace wren {

// What a check of a licence found, in the order it is asked: is it a licence at all; did this key sign it; is it
// for this product; is the clock behind its day of issue; has it expired; is this the machine it was issued for.
// The values are wren_verdict's numbers: a new verdict goes at the end, whatever its place in that order.
enum class LicenceVerdict {
  kHolds,
  kOtherMachine,     // genuine, but a piece differs that the licence does not tolerate
  kExpired,          // genuine, but its last day has passed
  kOtherProduct,     // genuine, but for another product
  kNotSignedByKey,   // altered, forged, or signed by another key
  kNotALicence,
  kClockBehind,      // genuine, but checked at a time more than a day before the day it was issued
};

struct LicenceCheck {
  LicenceVerdict verdict = LicenceVerdict::kNotALicence;
  std::string reason;                // a sentence for a person; empty when it holds
  std::size_t line = 0;              // for kNotALicence: the line at fault, 0 for the whole text
  std::optional<Licence> licence;    // what was read, when it is a licence
  PieceFlags differing{};            // every piece in which the codes differ, tolerated or not (when compared)
  PieceFlags refused{};              // the pieces that differ and are not tolerated
  std::optional<PublicKey> signer;   // the keyring's key whose signature holds, once one does
  std::size_t signer_position = 0;   // ... and where it stands in the keyring, counted from 1
  std::size_t keyring_size = 0;
};

// Checks `text` against the vendor's keyring (the keys a product trusts), the product (none: any), this machine's
// code `current` and the time `now` (seconds since 1970-01-01 UTC). A licence holds from the day before its day of
// issue, and one with an expiry date through that day (UTC).
LicenceCheck CheckLicence(std::string_view text, const Keyring& keyring, const std::optional<std::string>& product,
                          const DecodedMachineCode& current, std::int64_t now);

// The licence file for `fields`, signed with `key` (its key id is set from the key).
std::string IssueLicence(const SecretKey& key, LicenceFields fields);

}  // namespace wren
