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

}  // namespace wren
