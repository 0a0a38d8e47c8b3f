#pragma once

#include "identity/probes/platform.h"

namespace wren {

// The operating system's answers, each in a file named after its probe and the system (<probe>_linux.cpp,
// <probe>_win32.cpp); on x86 the processor answers for itself (CPUID), in one file that both systems share.
class NativePlatformImpl final : public Platform {
 public:
  Answer<int> LocalHourAtTimeZero() override;
  std::optional<OsVersionPair> WindowsVersion() override;
  Answer<std::uint16_t> SystemDefaultLanguage() override;
  Answer<CString> HostIpv4Address() override;
  DriveSerial ReadDriveZeroSerial() override;
  Answer<ProcessorIdentification> IdentifyProcessor() override;
  std::optional<CpuidRegisters> HypervisorLeaf() override;
  std::optional<std::string> HostFactText(HostFact fact) override;
  std::vector<IgnoredSessionSetting> IgnoredSessionSettings() override;
  std::vector<std::string> SystemSettingNotes() override;
  SessionReading LegacySessionReading() override;
};

}  // namespace wren
