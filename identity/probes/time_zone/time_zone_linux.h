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

// The name of the system zone ("Europe/Berlin") where etc/localtime links into the zone files; else the file.
std::string SystemZoneName(const std::string& root);

// TZ, when this process's environment sets it to a zone whose hour differs from the system zone's.
std::vector<IgnoredSessionSetting> IgnoredTimeZoneVariables(const std::string& root);

}  // namespace wren
