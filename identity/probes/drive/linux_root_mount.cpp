#include "identity/probes/drive/linux_root_mount.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "identity/probes/linux_file_descriptor.h"
#include "identity/probes/linux_small_file.h"

namespace wren {
namespace {

// The fields of one line, split at spaces, with the kernel's octal escapes (\040 for a space) undone.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      fields.emplace_back();
    } else if (c == '\\' && i + 3 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '3' &&
               line[i + 2] >= '0' && line[i + 2] <= '7' && line[i + 3] >= '0' && line[i + 3] <= '7') {
      fields.back().push_back(
          static_cast<char>((line[i + 1] - '0') * 64 + (line[i + 2] - '0') * 8 + (line[i + 3] - '0')));
      i += 3;
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

// A btrfs file system's devices by their device ids, asked of the mounted file system; no privilege is needed.
std::vector<std::string> BtrfsDevicesByDevid(const char* mount_point) {
  std::vector<std::string> devices;
  const FileDescriptor file(open(mount_point, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (file.get() < 0) {
    return devices;
  }
  btrfs_ioctl_fs_info_args fs_info{};
  if (ioctl(file.get(), BTRFS_IOC_FS_INFO, &fs_info) == 0) {
    // The argument record is 4 KiB: on the heap rather than the stack.
    const auto device = std::make_unique<btrfs_ioctl_dev_info_args>();
    for (__u64 devid = 1; devid <= fs_info.max_id && devices.size() < fs_info.num_devices; ++devid) {
      *device = btrfs_ioctl_dev_info_args{};
      device->devid = devid;
      if (ioctl(file.get(), BTRFS_IOC_DEV_INFO, device.get()) == 0) {  // ENODEV: no device with this id
        const auto* path = reinterpret_cast<const char*>(device->path);
        devices.emplace_back(path, strnlen(path, sizeof device->path));
      }
    }
  }
  return devices;
}

}  // namespace

std::optional<RootMount> RootMountOf(std::string_view mountinfo) {
  std::optional<RootMount> root;
  while (!mountinfo.empty()) {
    const std::size_t end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
    const std::vector<std::string> fields = Fields(line);
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") {
      ++separator;
    }
    if (fields.size() < 5 || fields[4] != "/" || separator + 2 >= fields.size()) {
      continue;
    }
    root = RootMount{fields[separator + 2], fields[separator + 1]};
  }
  return root;
}

std::vector<std::string> RootSourceDevices() {
  // The file system of "/" itself first: a process chrooted into a folder of a btrfs file system finds no mount
  // at "/" in mountinfo, but "/" is still on btrfs, which names its devices.
  struct statfs root_file_system {};
  if (statfs("/", &root_file_system) == 0 && root_file_system.f_type == BTRFS_SUPER_MAGIC) {
    std::vector<std::string> devices = BtrfsDevicesByDevid("/");
    if (!devices.empty()) {
      return devices;
    }
  }
  // Generous: a machine with many containers lists thousands of mounts.
  const SmallFile mountinfo = ReadSmallFile("/proc/self/mountinfo", 16u << 20);
  const std::optional<RootMount> root = mountinfo.content ? RootMountOf(*mountinfo.content) : std::nullopt;
  if (!root) {
    return {};
  }
  if (root->source.rfind("/dev/", 0) != 0) {
    return {};
  }
  // Resolved where the system has the path ("/dev/disk/by-uuid/...", "/dev/mapper/root" -> "/dev/dm-0").
  std::array<char, 4096> resolved{};
  if (realpath(root->source.c_str(), resolved.data()) != nullptr) {
    return {std::string(resolved.data())};
  }
  return {root->source};
}

}  // namespace wren
