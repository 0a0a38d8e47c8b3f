/*
 * Opens a drive named by its Windows device path and fetches its ATA identify block through the
 * kernel's SG_IO interface. OpenDevice maps the path to a /dev/sd name and returns the file
 * descriptor as the handle; SendSmartRequest and CloseDevice cast that handle back to a
 * descriptor. Each failure to open or to identify leaves its reason in the shared disk_serial
 * note, replacing what stood there.
 */
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "identity/probes/ata_pass_through.h"
#include "identity/probes/disk_name_linux.h"
#include "identity/probes/native_platform.h"
#include "identity/probes/probe_notes.h"
#include "identity/probes/smart_records.h"

namespace wren {

// The letters count in base 26 without a zero digit, hence the "- 1": 25 gives "sdz", 26 gives
// "sdaa" and 99 gives "sdcv". The last letter is found first, so each new one goes in at the
// front.
std::string ScsiDiskName(int index) {
  std::string letters;
  for (int n = index; n >= 0; n = n / 26 - 1) {
    letters.insert(letters.begin(), static_cast<char>('a' + n % 26));
  }
  return "sd" + letters;
}

std::optional<std::string> LinuxDeviceForDrivePath(const CString& path) {
  const CString prefix = FromAscii("\\\\.\\PhysicalDrive");
  // One or two digits must follow the prefix, which keeps the index within 0 to 99;
  // "\\.\PhysicalDrive27" becomes "/dev/sdab".
  if (path.size() <= prefix.size() || path.size() > prefix.size() + 2 || path.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  int index = 0;
  for (std::size_t i = prefix.size(); i < path.size(); ++i) {
    if (path[i] < L'0' || path[i] > L'9') {
      return std::nullopt;
    }
    index = index * 10 + static_cast<int>(path[i] - L'0');
  }
  return "/dev/" + ScsiDiskName(index);
}

namespace {

std::string OpenFailureReason(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return "no such drive";
    case EACCES:
    case EPERM:
      return "permission denied";
    default:
      return std::string("the drive could not be opened: ") + std::strerror(error);
  }
}

constexpr unsigned int kIdentifyTimeoutMs = 10000;

}  // namespace

DeviceHandle NativePlatformImpl::OpenDevice(const CString& path) {
  const std::optional<std::string> device = LinuxDeviceForDrivePath(path);
  if (!device) {
    CurrentProbeNotes().disk_serial = "no such drive";
    return kInvalidDeviceHandle;
  }
  // SG_IO needs no write access; non-blocking so that a drive without a medium does not hold the open.
  const int fd = open(device->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    CurrentProbeNotes().disk_serial = OpenFailureReason(errno) + " (" + *device + ")";
    return kInvalidDeviceHandle;
  }
  return fd;
}

bool NativePlatformImpl::SendSmartRequest(DeviceHandle device,
                                          std::span<const std::uint8_t, kSmartRequestSize> request,
                                          std::span<std::uint8_t, kSmartReplySize> reply) {
  const char* const not_ata = "the drive does not answer the ATA identify request";
  // IDENTIFY DEVICE is the only request the system sends; nothing else is translated.
  if (request[smart_request::kCommandReg] != kAtaIdentifyDevice) {
    CurrentProbeNotes().disk_serial = "unsupported drive request";
    return false;
  }
  std::array<std::uint8_t, 16> cdb = AtaIdentifyPassThroughCdb();
  std::array<std::uint8_t, 64> sense{};
  // SG_IO writes the drive's data straight through this span, so no copy follows the request.
  const std::span<std::uint8_t, kIdentifyBlockSize> data = IdentifyBlockOf(reply);

  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  io.cmd_len = static_cast<unsigned char>(cdb.size());
  io.cmdp = cdb.data();
  io.mx_sb_len = static_cast<unsigned char>(sense.size());
  io.sbp = sense.data();
  io.dxfer_len = static_cast<unsigned int>(data.size());
  io.dxferp = data.data();
  io.timeout = kIdentifyTimeoutMs;

  SgIoOutcome outcome;
  outcome.ioctl_result = ioctl(static_cast<int>(device), SG_IO, &io);
  // A zero result means only that the kernel handled the request, and errno has a meaning only
  // when the result is not zero. How the drive and its adapter fared stands in the status fields
  // copied below, which AtaPassThroughSucceeded judges.
  if (outcome.ioctl_result != 0) {
    CurrentProbeNotes().disk_serial = std::string(not_ata) + " (" + std::strerror(errno) + ")";
    return false;
  }
  outcome.scsi_status = io.status;
  outcome.host_status = io.host_status;
  outcome.driver_status = io.driver_status;
  outcome.residual = io.resid;
  // Passes on just the sense bytes the kernel reports as written, capped at the 64 bytes of the
  // buffer.
  outcome.sense = std::span<const std::uint8_t>(sense.data(), std::min<std::size_t>(io.sb_len_wr, sense.size()));
  if (!AtaPassThroughSucceeded(outcome)) {
    CurrentProbeNotes().disk_serial = not_ata;
    return false;
  }
  return true;
}

void NativePlatformImpl::CloseDevice(DeviceHandle device) { close(static_cast<int>(device)); }

}  // namespace wren
