#include "identity/probes/native_platform.h"

namespace wren {

// Linux has no Windows version; 0.0 lies outside the version table, so the code is "XX". The kernel's own
// version must not be used: 6.1 would read as Windows 7.
OsVersionPair NativePlatformImpl::OsVersion() { return OsVersionPair{0, 0}; }

}  // namespace wren
