#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "identity/probes/platform.h"
#include "identity/probes/drive/windows_smart_records.h"

namespace wren {

using DeviceHandle = std::intptr_t;
inline constexpr DeviceHandle kInvalidDeviceHandle = -1;

// A device opened by path, or why it could not be.
struct OpenedDevice {
  DeviceHandle handle = kInvalidDeviceHandle;
  std::string why;
};

// The Windows disk driver's operations on a physical drive: open by device path, one SMART exchange, close, and
// zero-filled working storage. The native form is in physical_drive_win32.cpp; tests script it.
class SmartDriveAccess {
 public:
  virtual ~SmartDriveAccess() = default;
  virtual OpenedDevice OpenDevice(const CString& path) = 0;
  // One SMART request exchange: the 32-byte request record in, the 528-byte reply record out. True when the
  // platform reports the request as done.
  virtual bool SendSmartRequest(DeviceHandle device, std::span<const std::uint8_t, kSmartRequestSize> request,
                                std::span<std::uint8_t, kSmartReplySize> reply) = 0;
  virtual void CloseDevice(DeviceHandle device) = 0;
  // Zero-filled working storage owned by the caller until Release; nullptr when none can be had.
  virtual void* AllocateZeroed(std::size_t size) = 0;
  virtual void Release(void* block) = 0;
  // The driver's 8-bit text (the serial) as the system's text: the thread's ANSI code page.
  virtual CString WidenAnsi(std::string_view bytes) = 0;
};

// "\\.\PhysicalDrive<index>", the Windows device path of physical drive `index` (0 to 99).
std::string PhysicalDrivePath(int driveIndex);

// Reads the identify block of physical drive `driveIndex` into `identifyBuffer` and fixes its serial field. The
// serial text is set exactly when the request succeeded; otherwise the answer says why. Every opened device is
// closed.
DriveSerial ReadPhysicalDriveInfo(SmartDriveAccess& drives, int driveIndex,
                                  std::span<std::uint8_t, kIdentifyBlockSize> identifyBuffer);

}  // namespace wren
