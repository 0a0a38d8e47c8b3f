#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wren {

// The mount of "/" as /proc/self/mountinfo lists it: where it comes from and what file system it is.
struct RootMount {
  std::string source;  // "/dev/nvme0n1p2", "/dev/mapper/root", "overlay"
  std::string type;    // "btrfs", "ext4", "overlay"
};

// The mount of "/" in the text of a mountinfo file: the last one listed, which is the one in use. Its fields
// are read as the kernel writes them, with "\040" and the other octal escapes undone.
std::optional<RootMount> RootMountOf(std::string_view mountinfo);

// The block devices that hold the file system of "/" as the system knows them, as paths in the file system's own
// order: for btrfs (asked of "/" itself) every device by its device id, else the source of the mount of "/" in
// mountinfo. Empty when none is known.
std::vector<std::string> RootSourceDevices();

}  // namespace wren
