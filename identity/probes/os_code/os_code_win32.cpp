#include <windows.h>
#include <intrin.h>

#include <cstring>

#include "identity/probes/native_platform.h"

namespace wren {

// The version numbers the system records for this process, read from its environment block: no version query
// function is called, so no compatibility shim can change the answer.
std::optional<OsVersionPair> NativePlatformImpl::WindowsVersion() {
// GCC takes the segment-relative read of the intrinsic for an access to address 0x60 and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#if defined(_WIN64)
  const auto* peb = reinterpret_cast<const unsigned char*>(__readgsqword(0x60));
  constexpr std::size_t kMajorOffset = 0x118;
  constexpr std::size_t kMinorOffset = 0x11C;
#else
  const auto* peb = reinterpret_cast<const unsigned char*>(__readfsdword(0x30));
  constexpr std::size_t kMajorOffset = 0xA4;
  constexpr std::size_t kMinorOffset = 0xA8;
#endif
#pragma GCC diagnostic pop
  OsVersionPair version;
  std::memcpy(&version.major, peb + kMajorOffset, sizeof version.major);
  std::memcpy(&version.minor, peb + kMinorOffset, sizeof version.minor);
  return version;
}

}  // namespace wren
