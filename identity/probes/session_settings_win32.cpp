#include "identity/probes/native_platform.h"

namespace wren {

// Windows gives the system's language and zone whatever the session sets; the pieces follow no variable.
std::vector<IgnoredSessionSetting> NativePlatformImpl::IgnoredSessionSettings() { return {}; }

// Windows converts the zone itself; no file of its can point nowhere.
std::vector<std::string> NativePlatformImpl::SystemSettingNotes() { return {}; }

// Windows codes never followed the environment, in 1.x either: the 1.x reading is the system's.
SessionReading NativePlatformImpl::LegacySessionReading() {
  return {LocalHourAtTimeZero(), SystemDefaultLanguage(), "", ""};
}

}  // namespace wren
