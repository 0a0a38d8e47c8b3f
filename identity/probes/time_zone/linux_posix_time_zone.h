#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wren {

// The hour field of the local time at the instant 0 (1970-01-01 00:00 UTC) under a POSIX time-zone rule
// ("AEST-10AEDT,M10.1.0,M4.1.0/3", "CST-8", "<+0530>-5:30"), applied to 1970 as to any year: a zone's present
// rules, which is how Windows' run-time library reads every date. Nothing for text that is no such rule.
std::optional<int> LocalHourAtTimeZeroUnderRule(std::string_view rule);

// A TZif file's present rules (RFC 8536): the rule of its footer (version 2 and later); where it has none (version
// 1, or an empty footer), a rule of the fixed offset of the time type its last transition gives (its first type
// when there is no transition), as later versions' footers state it. Nothing for a file that is no TZif file or
// does not fit its own counts.
std::optional<std::string> RuleOfZoneFile(std::string_view tzif);

}  // namespace wren
