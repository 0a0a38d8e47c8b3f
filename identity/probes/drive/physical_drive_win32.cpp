/*
 * Reads the serial of physical drive 0 through the Windows disk driver. ReadDriveZeroSerial hands
 * a Win32SmartDrives to ReadPhysicalDriveInfo, which opens the drive, makes one SMART exchange
 * using two zero-filled blocks, frees them and closes the handle. The class keeps no state, so
 * handles and blocks stay the caller's to give back.
 */
#include <windows.h>

#include <array>
#include <string>

#include "identity/probes/windows_ansi_text.h"
#include "identity/probes/native_platform.h"
#include "identity/probes/drive/windows_physical_drive.h"

namespace wren {
namespace {

// Other codes keep their number in the text: a sharing violation ends in "(error 32)".
std::string OpenFailureReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "no such drive";
    case ERROR_ACCESS_DENIED:
      return "permission denied";
    default:
      return "the drive could not be opened (error " + std::to_string(error) + ")";
  }
}

// The disk driver's interface to physical drives: CreateFileW, DeviceIoControl with SMART_RCV_DRIVE_DATA,
// CloseHandle, and GlobalAlloc/GlobalFree for the request and reply records.
class Win32SmartDrives final : public SmartDriveAccess {
 public:
  OpenedDevice OpenDevice(const CString& path) override {
    // The SMART control code needs a handle with both read and write access. Sharing both lets the
    // open succeed while the system itself is using the disk.
    const HANDLE device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null, and GetLastError must be
    // read before another API call replaces it.
    if (device == INVALID_HANDLE_VALUE) {
      return {kInvalidDeviceHandle, OpenFailureReason(GetLastError())};
    }
    return {reinterpret_cast<DeviceHandle>(device), {}};
  }

  bool SendSmartRequest(DeviceHandle device, std::span<const std::uint8_t, kSmartRequestSize> request,
                        std::span<std::uint8_t, kSmartReplySize> reply) override {
    DWORD dwOutBytes = 0;
    // The input parameter is a non-const pointer, hence the cast. The handle is not overlapped, so
    // the call blocks until the driver is done, and with a null last argument the byte count
    // pointer is required.
    const BOOL done = DeviceIoControl(reinterpret_cast<HANDLE>(device), kSmartRcvDriveData,
                                      const_cast<std::uint8_t*>(request.data()), static_cast<DWORD>(request.size()),
                                      reply.data(), static_cast<DWORD>(reply.size()), &dwOutBytes, nullptr);
    return done != 0;
  }

  void CloseDevice(DeviceHandle device) override { CloseHandle(reinterpret_cast<HANDLE>(device)); }

  // GMEM_FIXED makes the result a usable pointer rather than a handle to lock, so Release can pass
  // the same value to GlobalFree.
  void* AllocateZeroed(std::size_t size) override { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size); }

  void Release(void* block) override { GlobalFree(block); }

  // The qualifier is needed: a bare WidenAnsi here would name this method and recurse.
  CString WidenAnsi(std::string_view bytes) override { return wren::WidenAnsi(bytes); }
};

}  // namespace

DriveSerial NativePlatformImpl::ReadDriveZeroSerial() {
  Win32SmartDrives drives;
  std::array<std::uint8_t, kIdentifyBlockSize> identify_block{};
  return ReadPhysicalDriveInfo(drives, 0, identify_block);
}

}  // namespace wren
