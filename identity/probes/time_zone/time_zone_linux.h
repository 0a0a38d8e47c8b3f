#pragma once

#include <optional>
#include <string>
#include <vector>

#include "identity/probes/platform.h"

namespace wren {

// The hour field of the local time at the instant 0 under the zone the machine under the root folder `root` is
// set to ("" for this machine's own "/"): etc/localtime, a link into the zone files or a copy of one, under its
// present rule. No etc/localtime is UTC, as the C library takes it; TZ and TZDIR change nothing.
Answer<int> SystemLocalHourAtTimeZero(const std::string& root);

// The same hour under the zone a value of TZ names, as the C library reads it for the programs of a session:
// empty is UTC, ":NAME" or NAME a zone file (under `zone_folder` unless a path), a NAME that is no zone file a
// rule itself ("CST-8"), a zone that does not exist UTC.
Answer<int> LocalHourAtTimeZeroUnderTz(const std::string& tz, const std::string& zone_folder);

// Why the system zone of `root` is UTC where etc/localtime seems to name another ("/etc/localtime points to
// /usr/share/zoneinfo/Nowhere/Atlantis, which does not exist"; "/etc/localtime is no zone file"), as the C
// library takes both; nothing where it reads plainly.
std::optional<std::string> WhyTheSystemZoneIsUtc(const std::string& root);

// The name of the system zone ("Europe/Berlin") where etc/localtime links into the zone files; else the file.
std::string SystemZoneName(const std::string& root);

// The hour Wren 1.x read, from this process's environment: under TZ where it is set (its zones under TZDIR, else
// the zone files' folder), else under the system zone of `root`. `variable` gets "TZ=..." where TZ gave it.
Answer<int> SessionLocalHourAtTimeZero(const std::string& root, std::string& variable);

// TZ, when this process's environment sets it to a zone whose hour differs from the system zone's.
std::vector<IgnoredSessionSetting> IgnoredTimeZoneVariables(const std::string& root);

}  // namespace wren
