/*
 * Reports the system default language identifier that Windows itself returns.
 */
#include <windows.h>

#include "identity/probes/native_platform.h"

namespace wren {

std::optional<std::uint16_t> NativePlatformImpl::SystemDefaultLanguage() { return GetSystemDefaultLangID(); }

}  // namespace wren
