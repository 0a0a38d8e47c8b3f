/*
 * Reads a physical drive's serial number through an ATA identify request. The drive is opened by
 * its device path, the request and reply travel in zeroed platform memory, and the identify block
 * is copied to the caller's buffer before the serial field is converted. Success stores the serial
 * in a global string; failures leave a reason in the shared disk note.
 */
#include "identity/probes/physical_drive.h"

#include <algorithm>
#include <cstdio>

#include "identity/globals.h"
#include "identity/probes/identify_string.h"
#include "identity/probes/probe_notes.h"

namespace wren {

std::string PhysicalDrivePath(int driveIndex) {
  // The prefix takes 17 characters, so two digits and the terminator exactly fill the 20 bytes.
  char szFileName[20] = {};
  std::snprintf(szFileName, sizeof szFileName, "\\\\.\\PhysicalDrive%d", driveIndex);
  return szFileName;
}

DeviceHandle OpenDevice(const CString& path) { return CurrentPlatform().OpenDevice(path); }

namespace {

// Zero-filled storage from the platform, released when the owner goes out of scope.
class ZeroedBlock {
 public:
  ZeroedBlock(Platform& platform, std::size_t size)
      : platform_(platform), data_(static_cast<std::uint8_t*>(platform.AllocateZeroed(size))) {}
  ~ZeroedBlock() {
    if (data_ != nullptr) {
      platform_.Release(data_);
    }
  }
  // A copy would release the same memory a second time.
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;

  std::uint8_t* data() const { return data_; }

 private:
  Platform& platform_;
  std::uint8_t* data_;
};

}  // namespace

bool SmartIdentifyDrive(DeviceHandle device, std::span<std::uint8_t, kIdentifyBlockSize> identifyBuffer) {
  Platform& platform = CurrentPlatform();
  // Declared request first so that the reply is released first.
  const ZeroedBlock request_block(platform, kSmartRequestSize);
  const ZeroedBlock reply_block(platform, kSmartReplySize);
  // If only one allocation succeeded, its destructor still releases it on this return.
  if (request_block.data() == nullptr || reply_block.data() == nullptr) {
    NoteIfUnexplained(CurrentProbeNotes().disk_serial, "no memory for the identify request");
    return false;
  }
  const std::span<std::uint8_t, kSmartRequestSize> request(request_block.data(), kSmartRequestSize);
  const std::span<std::uint8_t, kSmartReplySize> reply(reply_block.data(), kSmartReplySize);
  PrepareIdentifyRequest(request);
  PrepareIdentifyReply(reply);
  const bool done = platform.SendSmartRequest(device, request, reply);
  const auto block = IdentifyBlockOf(std::span<const std::uint8_t, kSmartReplySize>(reply));
  // The block is copied even when the request failed, so callers must go by the returned flag, not
  // by the buffer.
  std::copy(block.begin(), block.end(), identifyBuffer.begin());
  return done;
}

bool ReadPhysicalDriveInfo(int driveIndex, std::span<std::uint8_t, kIdentifyBlockSize> identifyBuffer) {
  std::string& note = CurrentProbeNotes().disk_serial;
  note.clear();
  // An index out of range is refused before any device is opened, and the caller's buffer stays
  // untouched.
  if (driveIndex < 0 || driveIndex > kMaxDriveIndex) {
    note = "no such drive";
    return false;
  }
  Platform& platform = CurrentPlatform();
  const CString path = platform.WidenAnsi(PhysicalDrivePath(driveIndex));
  const DeviceHandle device = OpenDevice(path);
  if (device == kInvalidDeviceHandle) {
    NoteIfUnexplained(note, "the drive could not be opened");
    return false;
  }
  const bool done = SmartIdentifyDrive(device, identifyBuffer);
  if (done) {
    // The field is a view into identifyBuffer, not a copy; it must be fixed before its text is
    // taken.
    const auto field = identifyBuffer.subspan<kSerialFieldOffset, kSerialFieldLength>();
    FixIdentifyString(field);
    g_strDiskSerial = platform.WidenAnsi(SerialFieldText(field));
    // An empty serial still counts as success: the note explains it, and the function returns
    // true.
    if (g_strDiskSerial.empty()) {
      note = "the drive reports an empty serial number";
    }
  } else {
    NoteIfUnexplained(note, "the drive does not answer the ATA identify request");
  }
  // Both outcomes of the request meet here, so the opened device is closed once either way.
  platform.CloseDevice(device);
  return done;
}

}  // namespace wren
