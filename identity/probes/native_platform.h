#pragma once

#include "identity/probes/platform.h"

namespace wren {

// The operating system's answers. Each group of queries lives in a file of its own per platform
// (<query>_linux.cpp, <query>_win32.cpp); CPUID is shared by both.
class NativePlatformImpl final : public Platform {
 public:
  CString WidenAnsi(std::string_view bytes) override;
  std::optional<int> LocalHourAtTimeZero() override;
  OsVersionPair OsVersion() override;
  Answer<std::uint16_t> SystemDefaultLanguage() override;
  bool SocketsStartup() override;
  bool HostName(std::span<char, kHostNameBufferSize> name) override;
  Answer<std::vector<Ipv4Address>> ResolveHostAddresses(const char* name) override;
  std::optional<std::string> AddressText(const Ipv4Address& address) override;
  void SocketsCleanup() override;
  DriveSerial ReadDriveZeroSerial() override;
  std::optional<CpuidRegisters> Cpuid(std::uint32_t leaf) override;
};

}  // namespace wren
