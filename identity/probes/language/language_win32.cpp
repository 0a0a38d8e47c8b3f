/*
 * Answers the system language query with the Windows default language identifier.
 */
#include <windows.h>

#include "identity/probes/native_platform.h"

namespace wren {

Answer<std::uint16_t> NativePlatformImpl::SystemDefaultLanguage() {
  return Answer<std::uint16_t>::Of(GetSystemDefaultLangID());
}

}  // namespace wren
