/*
 * Opens a drive with CreateFileW and exchanges the SMART request and reply buffers with its driver
 * through DeviceIoControl. The HANDLE travels as a DeviceHandle and is cast back for each later
 * call. A failed open records its reason in the shared disk_serial note; a failed request just
 * returns false.
 */
#include <windows.h>

#include <string>

#include "identity/probes/native_platform.h"
#include "identity/probes/probe_notes.h"
#include "identity/probes/smart_records.h"

namespace wren {
namespace {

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

}  // namespace

DeviceHandle NativePlatformImpl::OpenDevice(const CString& path) {
  // Sharing for reading and writing lets the open succeed beside other handles that already read
  // or write the drive.
  const HANDLE device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    CurrentProbeNotes().disk_serial = OpenFailureReason(GetLastError());
    return kInvalidDeviceHandle;
  }
  return reinterpret_cast<DeviceHandle>(device);
}

bool NativePlatformImpl::SendSmartRequest(DeviceHandle device,
                                          std::span<const std::uint8_t, kSmartRequestSize> request,
                                          std::span<std::uint8_t, kSmartReplySize> reply) {
  DWORD dwOutBytes = 0;
  // DeviceIoControl takes a non-const input pointer, hence the cast; without an OVERLAPPED
  // structure it must be given dwOutBytes.
  const BOOL done = DeviceIoControl(reinterpret_cast<HANDLE>(device), kSmartRcvDriveData,
                                    const_cast<std::uint8_t*>(request.data()), static_cast<DWORD>(request.size()),
                                    reply.data(), static_cast<DWORD>(reply.size()), &dwOutBytes, nullptr);
  return done != 0;
}

void NativePlatformImpl::CloseDevice(DeviceHandle device) { CloseHandle(reinterpret_cast<HANDLE>(device)); }

}  // namespace wren
