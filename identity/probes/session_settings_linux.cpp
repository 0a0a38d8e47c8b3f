#include "identity/probes/language/language_linux.h"
#include "identity/probes/native_platform.h"
#include "identity/probes/time_zone/time_zone_linux.h"

namespace wren {

std::vector<IgnoredSessionSetting> NativePlatformImpl::IgnoredSessionSettings() {
  std::vector<IgnoredSessionSetting> ignored = IgnoredLocaleVariables("");
  for (IgnoredSessionSetting& zone : IgnoredTimeZoneVariables("")) {
    ignored.push_back(std::move(zone));
  }
  return ignored;
}

SessionReading NativePlatformImpl::LegacySessionReading() {
  SessionReading reading;
  reading.local_hour = SessionLocalHourAtTimeZero("", reading.zone_variable);
  reading.language = SessionLanguage(reading.language_variable);
  return reading;
}

}  // namespace wren
