#include "identity/probes/time_zone.h"

#include <string>

#include "identity/globals.h"
#include "identity/probes/platform.h"
#include "identity/probes/probe_notes.h"

namespace wren {

int OffsetFromLocalHour(int local_hour) { return local_hour > 12 ? local_hour - 24 : local_hour; }

CString TimeZoneText(std::optional<int> local_hour) {
  if (!local_hour) {
    return FromAscii(kDefaultTimeZone);
  }
  return FromAscii(std::to_string(OffsetFromLocalHour(*local_hour)));
}

void CollectTimeZone() {
  std::string& note = CurrentProbeNotes().time_zone;
  note.clear();
  g_strTimeZone = FromAscii(kDefaultTimeZone);
  const std::optional<int> local_hour = CurrentPlatform().LocalHourAtTimeZero();
  if (!local_hour) {
    NoteIfUnexplained(note, "the local time of the instant 0 could not be computed");
  }
  const CString strTest = TimeZoneText(local_hour);
  g_strTimeZone = strTest;
}

}  // namespace wren
