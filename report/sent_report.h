#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "identity/legacy_code.h"

namespace wren {

// A customer's `wren-code --json` pasted where a code is asked, as a support desk gets it: the code of their
// machine and, beside it, the code Wren 1.x made in their session, so that the vendor's --match and --compare tell
// a licence of 1.x from a change of the machine.
struct SentReport {
  std::string machine_code;
  std::optional<LegacyCode> legacy;  // none where the report has none, or its two codes differ in more than the
                                     // language and the zone
};

// Nothing for a text that is no such report (a code, another JSON).
std::optional<SentReport> ReadSentReport(std::string_view text);

}  // namespace wren
