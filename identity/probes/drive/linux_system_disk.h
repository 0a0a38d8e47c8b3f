#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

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

// The file system of "/" as the system describes it.
struct RootFileSystem {
  std::optional<dev_t> device;       // its device number (st_dev); major 0 for btrfs, ZFS, bcachefs, overlays
  std::vector<std::string> sources;  // the block devices it lies on, as paths, in the file system's own order
};

// Drive 0 of a machine, read from the sysfs tree at `sysfs` ("/sys"): the whole disk that holds "/", through
// partitions, device-mapper and md RAID (its first member), found from the root's device number or, where that
// names no block device, from the first of its sources that leads to a disk ("/dev/mapper/NAME" is found by its
// device-mapper name); where nothing leads to a disk, the first whole disk of the kinds above, internal disks
// before removable or USB ones.
std::optional<LinuxDisk> FindDriveZero(const std::string& sysfs, const RootFileSystem& root);

// Drive 0 of this machine: FindDriveZero over /sys for "/", whose sources are asked only where its device number
// does not say.
std::optional<LinuxDisk> FindSystemDriveZero();

}  // namespace wren
