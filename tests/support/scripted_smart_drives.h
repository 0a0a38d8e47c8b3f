#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "identity/probes/drive/windows_physical_drive.h"

namespace wren::testing {

// The Windows disk driver's operations on physical drives, answered from a script, with a record of every call.
// The drive is readable by default and answers IDENTIFY DEVICE with `identify_block`.
class ScriptedSmartDrives final : public SmartDriveAccess {
 public:
  ScriptedSmartDrives();

  // --- The script.
  bool drive_opens = true;
  bool request_done = true;
  std::array<std::uint8_t, kIdentifyBlockSize> identify_block{};  // what the drive answers
  int failing_allocation = 0;  // the n-th allocation (1-based) fails; 0 for none

  // Writes `serial` (in reading order, at most 20 bytes) into the identify block's serial field the way a drive
  // does: padded with spaces to 20 bytes, the two characters of each word swapped.
  void SetDriveSerial(const std::string& serial);
  // Writes the 20 bytes of the serial field exactly as given, in the drive's byte order.
  void SetRawSerialField(const std::array<std::uint8_t, 20>& field);

  // --- What was asked.
  int opens = 0;
  int closes = 0;
  int requests = 0;
  int allocations = 0;
  std::vector<std::size_t> released_sizes;  // in the order of release
  std::vector<CString> opened_paths;
  std::array<std::uint8_t, kSmartRequestSize> last_request{};
  std::array<std::uint8_t, kSmartReplySize> reply_as_received{};  // the reply record before the drive wrote to it
  std::size_t LiveAllocations() const { return live_blocks_.size(); }

  // --- SmartDriveAccess
  OpenedDevice OpenDevice(const CString& path) override;
  bool SendSmartRequest(DeviceHandle device, std::span<const std::uint8_t, kSmartRequestSize> request,
                        std::span<std::uint8_t, kSmartReplySize> reply) override;
  void CloseDevice(DeviceHandle device) override;
  void* AllocateZeroed(std::size_t size) override;
  void Release(void* block) override;
  // Byte by byte: the scripted serials then read the same on every build.
  CString WidenAnsi(std::string_view bytes) override;

 private:
  std::map<void*, std::size_t> live_blocks_;
  DeviceHandle next_handle_ = 40;
  std::vector<DeviceHandle> open_handles_;
};

}  // namespace wren::testing
