#pragma once

#include "identity/probes/platform.h"

namespace wren {

// The operating system's answers, each in a file named after its probe and the system (<probe>_linux.cpp,
// <probe>_win32.cpp); the CPUID query is the processor's and shared by both.
class NativePlatformImpl final : public Platform {
 public:
  std::optional<int> LocalHourAtTimeZero() override;
  std::optional<OsVersionPair> WindowsVersion() override;
  Answer<std::uint16_t> SystemDefaultLanguage() override;
  Answer<CString> HostIpv4Address() override;
  DriveSerial ReadDriveZeroSerial() override;
  std::optional<CpuidRegisters> Cpuid(std::uint32_t leaf) override;
};

}  // namespace wren
