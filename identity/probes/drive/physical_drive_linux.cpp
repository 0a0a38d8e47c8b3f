/*
 * Finds drive 0 and reads its serial, preferring the file the kernel publishes under sysfs because
 * that avoids opening the device. Only a disk of the SCSI kind goes on to a second attempt, an ATA
 * identify command sent to the device itself through SG_IO. Each step that fails leaves a reason,
 * and the reasons of both attempts are joined when neither gives a serial. The result names the
 * disk whenever one was found.
 */
#include "identity/probes/drive/physical_drive_linux.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "identity/probes/drive/linux_ata_pass_through.h"
#include "identity/probes/drive/linux_disk_serial_text.h"
#include "identity/probes/linux_file_descriptor.h"
#include "identity/probes/drive/identify_block.h"
#include "identity/probes/native_platform.h"
#include "identity/probes/linux_small_file.h"

namespace wren {
namespace {

constexpr unsigned int kIdentifyTimeoutMs = 10000;

bool RunsAsRoot() { return geteuid() == 0; }

std::string OpenFailureReason(const std::string& device, int error) {
  // The same error codes get different advice: a user without root can retry as root, while for
  // root the cause lies elsewhere.
  if ((error == EACCES || error == EPERM) && !RunsAsRoot()) {
    return device + " could not be opened: permission denied (reading the drive directly needs root)";
  }
  if (error == EACCES || error == EPERM) {
    return device + " could not be opened: the system refused it even to root (a device cgroup or a security "
                    "policy)";
  }
  return device + " could not be opened: " + std::strerror(error);
}

// Why a published serial could not be read; nothing where the disk simply publishes none.
std::optional<std::string> PublishedFailureReason(const std::string& path, int error) {
  // A missing file is no failure, so the caller keeps its general wording for a disk that
  // publishes nothing.
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return std::nullopt;
    case EINVAL:
      return "the disk's serial file " + path + " is not a regular file";
    case EFBIG:
      return "the disk's serial file " + path + " is larger than any serial the kernel publishes";
    default:
      return "the disk's serial file " + path + " could not be read: " + std::strerror(error);
  }
}

// What the kernel publishes for each kind of disk: the file under /sys/block/<name> and how to read it.
struct PublishedSerial {
  const char* file;
  const char* source;
};

PublishedSerial PublishedSerialOf(DiskKind kind) {
  switch (kind) {
    case DiskKind::kScsi:
      return {"device/vpd_pg80", "vpd_pg80"};
    case DiskKind::kNvme:
      return {"device/serial", "nvme"};
    case DiskKind::kVirtio:
      return {"serial", "virtio"};
    case DiskKind::kMmc:
      return {"device/serial", "mmc"};
    case DiskKind::kXen:
      // There is no file to read for this kind; the null name makes ReadDiskSerial skip the sysfs
      // attempt.
      break;
  }
  return {nullptr, nullptr};
}

}  // namespace

DriveSerial ReadAtaIdentifySerial(const std::string& device) {
  DriveSerial drive;
  drive.disk = device;
  // Set before the attempt, so it stays in place on failure too; CollectDiskSerial clears it when
  // there is no serial.
  drive.source = "ata_identify";
  // SG_IO needs no write access; non-blocking so that a drive without a medium does not hold the open.
  const FileDescriptor fd(open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    drive.why = OpenFailureReason(device, errno);
    return drive;
  }
  std::array<std::uint8_t, 16> cdb = AtaIdentifyPassThroughCdb();
  std::array<std::uint8_t, 64> sense{};
  std::array<std::uint8_t, kIdentifyBlockSize> identify_block{};

  sg_io_hdr_t io{};
  // 'S' selects the SCSI generic interface that this header structure belongs to.
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  io.cmd_len = static_cast<unsigned char>(cdb.size());
  io.cmdp = cdb.data();
  io.mx_sb_len = static_cast<unsigned char>(sense.size());
  io.sbp = sense.data();
  io.dxfer_len = static_cast<unsigned int>(identify_block.size());
  io.dxferp = identify_block.data();
  io.timeout = kIdentifyTimeoutMs;

  SgIoOutcome outcome;
  outcome.ioctl_result = ioctl(fd.get(), SG_IO, &io);
  if (outcome.ioctl_result != 0) {
    // Saved at once, since the calls made while building the message may change errno.
    const int error = errno;
    if (error == EPERM) {
      drive.why = RunsAsRoot() ? "the kernel refused ATA PASS-THROUGH: this process lacks CAP_SYS_RAWIO"
                               : "the kernel lets only a process with CAP_SYS_RAWIO (root) send ATA PASS-THROUGH";
    } else {
      drive.why = std::string("the drive does not answer the ATA identify request (") + std::strerror(error) + ")";
    }
    return drive;
  }
  outcome.scsi_status = io.status;
  outcome.host_status = io.host_status;
  outcome.driver_status = io.driver_status;
  outcome.residual = io.resid;
  // Covers only the sense bytes written, capped at the buffer's 64. The span points into the local
  // array, so the outcome must not outlive this function.
  outcome.sense = std::span<const std::uint8_t>(sense.data(), std::min<std::size_t>(io.sb_len_wr, sense.size()));
  // An ioctl result of 0 says only that the exchange took place; the drive or a layer before it
  // may still have rejected the command.
  if (!AtaPassThroughSucceeded(outcome)) {
    drive.why = "the drive does not answer the ATA identify request";
    return drive;
  }
  // The block is rewritten in place here. A blank field still counts as an answer: the serial is
  // then set but empty, which CollectDiskSerial reports differently from a drive that could not be
  // read.
  drive.serial = FromAscii(FixedSerialOfIdentifyBlock(identify_block));
  return drive;
}

DriveSerial ReadDiskSerial(const std::string& sysfs, const LinuxDisk& disk) {
  const std::string device = "/dev/" + disk.name;
  const PublishedSerial published = PublishedSerialOf(disk.kind);
  // This wording also stands when the file was read but held no valid page or only a blank serial;
  // a real read error replaces it.
  std::string unpublished = "the disk publishes no serial";
  if (published.file != nullptr) {
    const std::string path = sysfs + "/block/" + disk.name + "/" + published.file;
    const SmallFile bytes = ReadSmallFile(path);
    if (bytes.content) {
      std::optional<std::string> serial;
      if (disk.kind == DiskKind::kScsi) {
        serial = SerialOfVpdPage80(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.content->data()), bytes.content->size()));
      } else {
        serial = SerialOfSysfsText(*bytes.content);
      }
      // A blank published serial is not accepted as the answer, so a SCSI disk still gets asked
      // directly.
      if (serial && !serial->empty()) {
        return DriveSerial{FromAscii(*serial), device, published.source, {}};
      }
    } else if (std::optional<std::string> failure = PublishedFailureReason(path, bytes.error)) {
      unpublished = std::move(*failure);
    }
  }
  if (disk.kind != DiskKind::kScsi) {
    return DriveSerial{std::nullopt, device, {}, unpublished};
  }
  // An older kernel, or a disk behind a bridge that has no serial page: ask the drive itself.
  DriveSerial asked = ReadAtaIdentifySerial(device);
  // Keeps both causes, for example "the disk publishes no serial, and /dev/sda could not be
  // opened: ...".
  if (!asked.serial) {
    asked.why = unpublished + ", and " + asked.why;
  }
  return asked;
}

DriveSerial NativePlatformImpl::ReadDriveZeroSerial() {
  const std::optional<LinuxDisk> disk = FindSystemDriveZero();
  if (!disk) {
    return DriveSerial{std::nullopt, {}, {}, "no disk found"};
  }
  return ReadDiskSerial("/sys", *disk);
}

}  // namespace wren
