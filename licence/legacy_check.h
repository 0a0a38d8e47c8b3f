#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "identity/legacy_code.h"
#include "licence/licence_check.h"

namespace wren {

// A check on this machine, where a licence of Wren 1.x may be bound to the code 1.x composed in this session.
struct LicenceCheckHere {
  LicenceCheck check;
  // Where the licence holds only as bound to that code (the verdict stays kHolds, so that a product keeps
  // working): "holds: issued for the code this session gave before 2.0.0.0; re-issue it for the machine's code
  // <CODE>". Where it is for another machine and the 1.x reading explains a refused language or zone, what
  // happened, piece by piece: "language: probably a code of Wren 1.x, made from the session's LANG=...; ...".
  std::optional<std::string> detail;
};

// CheckLicence against this machine's code `here.machine_code`; where the licence is for another machine, against
// the 1.x code `here.code` too, which differs from it in the language and the zone alone: a licence that holds
// so holds, with its detail. Where it does not hold, the detail names each refused language or zone that the 1.x
// reading explains; the reason stays as CheckLicence gives it.
LicenceCheckHere CheckLicenceHere(std::string_view text, const Keyring& keyring,
                                  const std::optional<std::string>& product, const LegacyCode& here,
                                  std::int64_t now);

}  // namespace wren
