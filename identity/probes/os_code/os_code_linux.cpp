#include "identity/probes/native_platform.h"

namespace wren {

// Linux has no Windows version. The kernel's own version must not stand in for one: 6.1 would read as Windows 7.
std::optional<OsVersionPair> NativePlatformImpl::WindowsVersion() { return std::nullopt; }

}  // namespace wren
