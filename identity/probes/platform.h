#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "identity/text.h"

namespace wren {

struct OsVersionPair {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

struct CpuidRegisters {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};

// Four bytes in network byte order.
using Ipv4Address = std::array<std::uint8_t, 4>;

using DeviceHandle = std::intptr_t;
inline constexpr DeviceHandle kInvalidDeviceHandle = -1;

inline constexpr std::size_t kSmartRequestSize = 32;
inline constexpr std::size_t kSmartReplySize = 528;
inline constexpr std::size_t kHostNameBufferSize = 255;

// Every question the probes ask of the operating system or the processor, and nothing else. The probes hold the
// logic; an implementation only answers. Tests replace the native implementation with a scripted fake.
class Platform {
 public:
  virtual ~Platform() = default;

  // 8-bit text from the platform (drive serial, host address, device path) as wide text.
  virtual CString WidenAnsi(std::string_view bytes) = 0;

  // The hour field of the local time at the instant 0 (1970-01-01 00:00 UTC), or nothing when the conversion
  // gives no result.
  virtual std::optional<int> LocalHourAtTimeZero() = 0;

  // The operating system's version numbers as recorded for the running process.
  virtual OsVersionPair OsVersion() = 0;

  // The system default language as a Windows language identifier, or nothing when none can be obtained.
  virtual std::optional<std::uint16_t> SystemDefaultLanguage() = 0;

  // Name resolution, in the steps of a Windows Sockets 1.1 session. Startup() false means no other call follows.
  virtual bool SocketsStartup() = 0;
  // Writes the host name, terminated by a zero byte, into `name`; false on failure.
  virtual bool HostName(std::span<char, kHostNameBufferSize> name) = 0;
  // The IPv4 addresses of `name` in the resolver's order, or nothing when the name does not resolve.
  virtual std::optional<std::vector<Ipv4Address>> ResolveHostAddresses(const char* name) = 0;
  // The dotted-decimal form of an address as 8-bit text, or nothing.
  virtual std::optional<std::string> AddressText(const Ipv4Address& address) = 0;
  virtual void SocketsCleanup() = 0;

  // A physical drive, by its Windows device path ("\\.\PhysicalDriveN").
  virtual DeviceHandle OpenDevice(const CString& path) = 0;
  // One SMART request exchange: the 32-byte request record in, the 528-byte reply record out. True when the
  // platform reports the request as done.
  virtual bool SendSmartRequest(DeviceHandle device, std::span<const std::uint8_t, kSmartRequestSize> request,
                                std::span<std::uint8_t, kSmartReplySize> reply) = 0;
  virtual void CloseDevice(DeviceHandle device) = 0;

  // Zero-filled working storage owned by the caller until Release; nullptr when none can be had.
  virtual void* AllocateZeroed(std::size_t size) = 0;
  virtual void Release(void* block) = 0;

  // CPUID for `leaf`, or nothing on a processor without the instruction.
  virtual std::optional<CpuidRegisters> Cpuid(std::uint32_t leaf) = 0;
};

// The platform the probes ask: the native one unless a test installed another.
Platform& CurrentPlatform();

// The implementation for the operating system this program was built for.
Platform& NativePlatform();

// Installs `platform` as the current one for the lifetime of this object.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& platform);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* previous_;
};

}  // namespace wren
