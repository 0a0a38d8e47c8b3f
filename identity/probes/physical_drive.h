#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "identity/probes/platform.h"
#include "identity/probes/smart_records.h"

namespace wren {

inline constexpr int kMaxDriveIndex = 99;

// "\\.\PhysicalDrive<index>", the Windows device path of physical drive `index` (0 to 99).
std::string PhysicalDrivePath(int driveIndex);

// Opens a drive by its wide device path; kInvalidDeviceHandle when it cannot be opened.
DeviceHandle OpenDevice(const CString& path);

// Sends IDENTIFY DEVICE to an open drive and copies the 512 data bytes of the reply into `identifyBuffer`,
// whatever the result. True when the platform reports the request as done.
bool SmartIdentifyDrive(DeviceHandle device, std::span<std::uint8_t, kIdentifyBlockSize> identifyBuffer);

// Reads the identify block of physical drive `driveIndex` into `identifyBuffer`, fixes its serial field and puts
// the serial text into g_strDiskSerial. On false g_strDiskSerial is left as it was. Every opened device is closed.
bool ReadPhysicalDriveInfo(int driveIndex, std::span<std::uint8_t, kIdentifyBlockSize> identifyBuffer);

}  // namespace wren
