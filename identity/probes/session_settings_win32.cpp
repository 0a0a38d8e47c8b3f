#include "identity/probes/native_platform.h"

namespace wren {

// Windows gives the system's language and zone whatever the session sets; the pieces follow no variable.
std::vector<IgnoredSessionSetting> NativePlatformImpl::IgnoredSessionSettings() { return {}; }

}  // namespace wren
