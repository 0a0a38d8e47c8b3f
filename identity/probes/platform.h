#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

inline constexpr std::size_t kHostNameBufferSize = 255;

// What the platform answered, or why it has no answer.
template <typename T>
struct Answer {
  std::optional<T> value;
  std::string why;  // set exactly when there is no value

  static Answer Of(T answer) { return Answer{std::move(answer), {}}; }
  static Answer None(std::string reason) { return Answer{std::nullopt, std::move(reason)}; }
};

// Drive 0 as the platform finds it. `serial` holds the 8-bit serial text after the identify-field rules (spaces
// at both ends gone, ended at the first zero byte); it is set exactly when the drive answered, and may be empty.
struct DriveSerial {
  std::optional<std::string> serial;
  std::string disk;    // the drive as the platform names it: "\\.\PhysicalDrive0", "/dev/nvme0n1"; empty if none
  std::string source;  // where the serial came from: "smart", "vpd_pg80", "nvme", "virtio", "mmc", "ata_identify"
  std::string why;     // why there is no serial, when there is none
};

// Every question the probes ask of the operating system or the processor, and nothing else. The probes hold the
// logic and the platform only answers; where it cannot, it says why. Tests replace the native implementation with
// a scripted fake. Implementations may be asked from several threads at once.
class Platform {
 public:
  virtual ~Platform() = default;

  // 8-bit text from the platform (drive serial, host address) as wide text.
  virtual CString WidenAnsi(std::string_view bytes) = 0;

  // The hour field of the local time at the instant 0 (1970-01-01 00:00 UTC), or nothing when the conversion
  // gives no result.
  virtual std::optional<int> LocalHourAtTimeZero() = 0;

  // The operating system's version numbers as recorded for the running process.
  virtual OsVersionPair OsVersion() = 0;

  // The system default language as a Windows language identifier.
  virtual Answer<std::uint16_t> SystemDefaultLanguage() = 0;

  // Name resolution, in the steps of a Windows Sockets session. SocketsStartup() false means no other call follows.
  virtual bool SocketsStartup() = 0;
  // Writes the host name, terminated by a zero byte, into `name`; false on failure.
  virtual bool HostName(std::span<char, kHostNameBufferSize> name) = 0;
  // The IPv4 addresses of `name` in the resolver's order (possibly none).
  virtual Answer<std::vector<Ipv4Address>> ResolveHostAddresses(const char* name) = 0;
  // The dotted-decimal form of an address as 8-bit text, or nothing.
  virtual std::optional<std::string> AddressText(const Ipv4Address& address) = 0;
  virtual void SocketsCleanup() = 0;

  // The serial number of physical drive 0, or why there is none.
  virtual DriveSerial ReadDriveZeroSerial() = 0;

  // CPUID for `leaf`, or nothing on a processor without the instruction.
  virtual std::optional<CpuidRegisters> Cpuid(std::uint32_t leaf) = 0;
};

// The platform the desktop programs' presses ask: the native one unless a test installed another.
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
