#include "identity/probes/drive/windows_physical_drive.h"

#include <algorithm>
#include <cstdio>

#include "identity/probes/drive/identify_block.h"

namespace wren {

std::string PhysicalDrivePath(int driveIndex) {
  char szFileName[20] = {};
  std::snprintf(szFileName, sizeof szFileName, "\\\\.\\PhysicalDrive%d", driveIndex);
  return szFileName;
}

namespace {

constexpr int kMaxDriveIndex = 99;

// Zero-filled storage from the platform, released when the owner goes out of scope.
class ZeroedBlock {
 public:
  ZeroedBlock(SmartDriveAccess& drives, std::size_t size)
      : drives_(drives), data_(static_cast<std::uint8_t*>(drives.AllocateZeroed(size))) {}
  ~ZeroedBlock() {
    if (data_ != nullptr) {
      drives_.Release(data_);
    }
  }
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;

  std::uint8_t* data() const { return data_; }

 private:
  SmartDriveAccess& drives_;
  std::uint8_t* data_;
};

// Sends IDENTIFY DEVICE to an open drive and copies the 512 data bytes of the reply into `identifyBuffer`,
// whatever the result. True when the platform reports the request as done.
bool SmartIdentifyDrive(SmartDriveAccess& drives, DeviceHandle device,
                        std::span<std::uint8_t, kIdentifyBlockSize> identifyBuffer) {
  // Declared request first so that the reply is released first.
  const ZeroedBlock request_block(drives, kSmartRequestSize);
  const ZeroedBlock reply_block(drives, kSmartReplySize);
  if (request_block.data() == nullptr || reply_block.data() == nullptr) {
    return false;
  }
  const std::span<std::uint8_t, kSmartRequestSize> request(request_block.data(), kSmartRequestSize);
  const std::span<std::uint8_t, kSmartReplySize> reply(reply_block.data(), kSmartReplySize);
  PrepareIdentifyRequest(request);
  PrepareIdentifyReply(reply);
  const bool done = drives.SendSmartRequest(device, request, reply);
  const auto block = IdentifyBlockOf(std::span<const std::uint8_t, kSmartReplySize>(reply));
  std::copy(block.begin(), block.end(), identifyBuffer.begin());
  return done;
}

}  // namespace

DriveSerial ReadPhysicalDriveInfo(SmartDriveAccess& drives, int driveIndex,
                                  std::span<std::uint8_t, kIdentifyBlockSize> identifyBuffer) {
  DriveSerial drive;
  if (driveIndex < 0 || driveIndex > kMaxDriveIndex) {
    drive.why = "no such drive";
    return drive;
  }
  drive.disk = PhysicalDrivePath(driveIndex);
  drive.source = "smart";
  const OpenedDevice device = drives.OpenDevice(FromAscii(drive.disk));
  if (device.handle == kInvalidDeviceHandle) {
    drive.why = device.why.empty() ? "the drive could not be opened" : device.why;
    return drive;
  }
  if (SmartIdentifyDrive(drives, device.handle, identifyBuffer)) {
    drive.serial = drives.WidenAnsi(FixedSerialOfIdentifyBlock(identifyBuffer));
  } else {
    drive.why = "the drive does not answer the ATA identify request";
  }
  drives.CloseDevice(device.handle);
  return drive;
}

}  // namespace wren
