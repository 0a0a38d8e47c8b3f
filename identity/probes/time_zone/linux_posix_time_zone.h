#pragma once

#include <optional>
#include <string_view>

namespace wren {

// The hour field of the local time at the instant 0 (1970-01-01 00:00 UTC) under a POSIX time-zone rule
// ("AEST-10AEDT,M10.1.0,M4.1.0/3", "CST-8", "<+0530>-5:30"), applied to 1970 as to any year: a zone's present
// rules, which is how Windows' run-time library reads every date. Nothing for text that is no such rule.
std::optional<int> LocalHourAtTimeZeroUnderRule(std::string_view rule);

// The rule at the end of a TZif file (version 2 and later): a zone's present rules. Nothing for a file that is
// no TZif file, is version 1, or ends without a rule.
std::optional<std::string_view> RuleOfZoneFile(std::string_view tzif);

}  // namespace wren
