#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace wren {

// The kinds of whole disk that can be drive 0, in the order they are preferred when the root file system names
// none.
enum class DiskKind { kScsi, kNvme, kVirtio, kXen, kMmc };

struct LinuxDisk {
  std::string name;  // the kernel's name: "sda", "nvme0n1", "vda", "xvdb", "mmcblk0"
  DiskKind kind = DiskKind::kScsi;
};

// The kind of a whole disk from its kernel name; nothing for partitions and for every other block device
// (loop, ram, zram, sr, dm-, md, nbd, NVMe paths such as nvme0c0n1, MMC boot areas).
std::optional<DiskKind> DiskKindOfName(const std::string& name);

// True when the kernel would list disk `a` before disk `b`: sda ... sdz, sdaa; nvme2n1 before nvme10n1.
bool KernelNameLess(const std::string& a, const std::string& b);

// Drive 0 of a machine, read from the sysfs tree at `sysfs` ("/sys"): the whole disk under the block device
// `root_device` (the device of "/"), through partitions, device-mapper and md RAID (its first member); where that
// leads to no disk, the first whole disk of the kinds above, internal disks before removable or USB ones.
std::optional<LinuxDisk> FindDriveZero(const std::string& sysfs, std::optional<dev_t> root_device);

// Drive 0 of this machine: FindDriveZero over /sys for the device of "/".
std::optional<LinuxDisk> FindSystemDriveZero();

}  // namespace wren
