#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "identity/probes/physical_drive.h"
#include "identity/probes/platform.h"

namespace wren::testing {

// A platform that answers from a script and records what the probes asked of it. Drive 0 answers through the
// Windows disk driver's operations, scripted here too, unless `drive_answer` scripts the whole answer.
class FakePlatform final : public Platform, public SmartDriveAccess {
 public:
  FakePlatform();

  // --- The script: what the machine looks like. Defaults describe a plain, readable machine.
  std::optional<int> local_hour = 8;
  OsVersionPair os_version{10, 0};
  std::optional<std::uint16_t> language_id = 0x0804;
  std::string language_why;  // the platform's reason when language_id is empty
  bool sockets_start = true;
  // The bytes HostName writes; nothing makes HostName fail. Written as they are, terminator included only when
  // the text is shorter than the buffer.
  std::optional<std::string> host_name = std::string("wren-host");
  std::optional<std::vector<Ipv4Address>> host_addresses = std::vector<Ipv4Address>{{192, 168, 1, 20}};
  std::string resolver_why;  // the platform's reason when host_addresses is empty
  bool address_text_fails = false;
  std::optional<DriveSerial> drive_answer;  // drive 0's whole answer, as the Linux queries give one
  bool drive_opens = true;
  bool request_done = true;
  std::array<std::uint8_t, 512> identify_block{};  // what the drive answers
  std::optional<CpuidRegisters> cpuid_leaf1 = CpuidRegisters{0x000306C3, 0, 0x7FFAFBFF, 0xBFEBFBFF};
  int failing_allocation = 0;  // the n-th allocation (1-based) fails; 0 for none

  // Writes `serial` (in reading order, at most 20 bytes) into the identify block's serial field the way a drive
  // does: padded with spaces to 20 bytes, the two characters of each word swapped.
  void SetDriveSerial(const std::string& serial);
  // Writes the 20 bytes of the serial field exactly as given, in the drive's byte order.
  void SetRawSerialField(const std::array<std::uint8_t, 20>& field);

  // --- What was asked. The three logs grow with every press; a benchmark turns them off.
  bool log_calls = true;
  int opens = 0;
  int closes = 0;
  int requests = 0;
  int startups = 0;
  int cleanups = 0;
  int allocations = 0;
  std::vector<std::size_t> released_sizes;  // in the order of release
  std::vector<CString> opened_paths;
  std::vector<std::string> resolved_names;
  std::array<std::uint8_t, kSmartRequestSize> last_request{};
  std::array<std::uint8_t, kSmartReplySize> reply_as_received{};  // the reply record before the drive wrote to it
  std::size_t LiveAllocations() const { return live_blocks_.size(); }

  // --- Platform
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

  // --- SmartDriveAccess
  OpenedDevice OpenDevice(const CString& path) override;
  bool SendSmartRequest(DeviceHandle device, std::span<const std::uint8_t, kSmartRequestSize> request,
                        std::span<std::uint8_t, kSmartReplySize> reply) override;
  void CloseDevice(DeviceHandle device) override;
  void* AllocateZeroed(std::size_t size) override;
  void Release(void* block) override;

 private:
  std::map<void*, std::size_t> live_blocks_;
  DeviceHandle next_handle_ = 40;
  std::vector<DeviceHandle> open_handles_;
};

}  // namespace wren::testing
