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
  std::optional<std::uint16_t> SystemDefaultLanguage() override;
  bool SocketsStartup() override;
  bool HostName(std::span<char, kHostNameBufferSize> name) override;
  std::optional<std::vector<Ipv4Address>> ResolveHostAddresses(const char* name) override;
  std::optional<std::string> AddressText(const Ipv4Address& address) override;
  void SocketsCleanup() override;
  DeviceHandle OpenDevice(const CString& path) override;
  bool SendSmartRequest(DeviceHandle device, std::span<const std::uint8_t, kSmartRequestSize> request,
                        std::span<std::uint8_t, kSmartReplySize> reply) override;
  void CloseDevice(DeviceHandle device) override;
  void* AllocateZeroed(std::size_t size) override;
  void Release(void* block) override;
  std::optional<CpuidRegisters> Cpuid(std::uint32_t leaf) override;
};

}  // namespace wren
