#include "identity/probes/time_zone.h"

#include <string>

namespace wren {

namespace {

// The whole-hour offset for the local hour at the instant 0: hours above 12 are west of UTC (h - 24).
int OffsetFromLocalHour(int local_hour) { return local_hour > 12 ? local_hour - 24 : local_hour; }

}  // namespace

CString TimeZoneText(std::optional<int> local_hour) {
  if (!local_hour) {
    return FromAscii(kDefaultTimeZone);
  }
  return FromAscii(std::to_string(OffsetFromLocalHour(*local_hour)));
}

ProbedText CollectTimeZone(Platform& platform) {
  const std::optional<int> local_hour = platform.LocalHourAtTimeZero();
  const CString strTest = TimeZoneText(local_hour);
  return {strTest, local_hour ? "" : "the local time of the instant 0 could not be computed"};
}

}  // namespace wren
