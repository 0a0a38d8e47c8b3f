#pragma once

#include <optional>
#include <string>

#include "identity/text.h"

namespace wren {

// The kernel's name of the N-th SCSI/SATA disk: 0 is "sda", 25 "sdz", 26 "sdaa", 702 "sdaaa".
std::string ScsiDiskName(int index);

// The Linux device that stands for a Windows drive path: "\\.\PhysicalDrive1" gives "/dev/sdb". Nothing for a
// path of any other form.
std::optional<std::string> LinuxDeviceForDrivePath(const CString& path);

}  // namespace wren
