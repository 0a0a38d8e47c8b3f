#pragma once

#include <string>

#include "identity/probes/platform.h"
#include "identity/probes/drive/linux_system_disk.h"

namespace wren {

// The serial of `disk`, first from what the kernel publishes in the sysfs tree at `sysfs` (readable by every
// user), else, for a SCSI/SATA disk, from its ATA identify block (ReadAtaIdentifySerial). Each byte of the serial
// becomes the character of the same value, so the code never depends on the user's locale.
DriveSerial ReadDiskSerial(const std::string& sysfs, const LinuxDisk& disk);

// The serial of the ATA identify block of `device` ("/dev/sda"), read with ATA PASS-THROUGH (16) through SG_IO.
// The kernel allows that command only with CAP_SYS_RAWIO.
DriveSerial ReadAtaIdentifySerial(const std::string& device);

}  // namespace wren
