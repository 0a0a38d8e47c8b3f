#pragma once

#include <optional>

#include "identity/text.h"

namespace wren {

inline constexpr const char* kDefaultTimeZone = "+08";

// The whole-hour offset for the local hour at the instant 0: hours above 12 are west of UTC (h - 24).
int OffsetFromLocalHour(int local_hour);

// The time-zone text for a conversion result: "%d" of the offset, or the default when there was no result.
CString TimeZoneText(std::optional<int> local_hour);

// Leaves the time-zone text of this machine in g_strTimeZone.
void CollectTimeZone();

}  // namespace wren
