#include "identity/probes/drive/linux_system_disk.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "identity/ascii.h"
#include "identity/probes/drive/linux_root_mount.h"
#include "identity/probes/linux_small_file.h"

namespace wren {
namespace {

namespace fs = std::filesystem;

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string FirstLine(const fs::path& path) {
  const std::string content = ReadSmallFile(path.string()).content.value_or("");
  return content.substr(0, content.find('\n'));
}

// The names in a directory, in the kernel's order.
std::vector<std::string> SortedEntries(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end(), KernelNameLess);
  return names;
}

// The sysfs directory of any block device (disk or partition) by name.
fs::path BlockDirectory(const fs::path& sysfs, const std::string& name) {
  std::error_code error;
  const fs::path resolved = fs::canonical(sysfs / "class" / "block" / name, error);
  return error ? fs::path() : resolved;
}

// The member an md array is read from first: its lowest raid slot (md/rd0 -> dev-sda1), else its first member
// by name.
std::optional<std::string> FirstMdMember(const fs::path& array) {
  for (const std::string& entry : SortedEntries(array / "md")) {
    if (entry.rfind("rd", 0) != 0) {
      continue;
    }
    std::error_code error;
    const std::string target = fs::read_symlink(array / "md" / entry, error).filename().string();
    if (!error && target.rfind("dev-", 0) == 0) {
      return target.substr(4);
    }
  }
  const std::vector<std::string> slaves = SortedEntries(array / "slaves");
  return slaves.empty() ? std::nullopt : std::optional<std::string>(slaves.front());
}

// Follows a block device down to the whole disk it lives on.
std::optional<std::string> WholeDiskUnder(const fs::path& sysfs, fs::path device, int depth = 0) {
  if (device.empty() || depth > 16) {
    return std::nullopt;
  }
  if (Exists(device / "partition")) {
    device = device.parent_path();
  }
  const std::string name = device.filename().string();
  if (DiskKindOfName(name)) {
    return name;
  }
  std::optional<std::string> member;
  if (Exists(device / "md")) {
    member = FirstMdMember(device);
  } else {
    // device-mapper (LVM, dm-crypt) and anything else stacked on other block devices
    const std::vector<std::string> slaves = SortedEntries(device / "slaves");
    if (!slaves.empty()) {
      member = slaves.front();
    }
  }
  if (!member) {
    return std::nullopt;
  }
  return WholeDiskUnder(sysfs, BlockDirectory(sysfs, *member), depth + 1);
}

// The kernel's name of the block device at a device path: "/dev/nvme0n1p2" -> "nvme0n1p2"; a device-mapper
// device by its name ("/dev/mapper/root" -> "dm-0").
std::optional<std::string> BlockNameOfSource(const fs::path& sysfs, const std::string& source) {
  constexpr std::string_view kMapper = "/dev/mapper/";
  constexpr std::string_view kDev = "/dev/";
  if (source.rfind(kMapper, 0) == 0) {
    const std::string mapped = source.substr(kMapper.size());
    for (const std::string& name : SortedEntries(sysfs / "class" / "block")) {
      if (name.rfind("dm-", 0) == 0 && FirstLine(sysfs / "class" / "block" / name / "dm" / "name") == mapped) {
        return name;
      }
    }
    return std::nullopt;
  }
  if (source.rfind(kDev, 0) != 0 || source.find('/', kDev.size()) != std::string::npos) {
    return std::nullopt;
  }
  return source.substr(kDev.size());
}

bool IsExternal(const fs::path& sysfs, const std::string& name) {
  const fs::path disk = sysfs / "block" / name;
  if (FirstLine(disk / "removable") == "1") {
    return true;
  }
  std::error_code error;
  const std::string path = fs::canonical(disk, error).string();
  return !error && path.find("/usb") != std::string::npos;
}

// Consumes `prefix` from the front of `rest`.
bool Take(std::string_view& rest, std::string_view prefix) {
  if (rest.substr(0, prefix.size()) != prefix) {
    return false;
  }
  rest.remove_prefix(prefix.size());
  return true;
}

// Consumes one or more characters that `is_wanted` accepts from the front of `rest`.
template <typename Predicate>
bool TakeRun(std::string_view& rest, Predicate is_wanted) {
  std::size_t length = 0;
  while (length < rest.size() && is_wanted(static_cast<unsigned char>(rest[length])) != 0) {
    ++length;
  }
  rest.remove_prefix(length);
  return length > 0;
}

// prefix, then letters and nothing else: sda, vdb, xvdaa
bool LettersAfter(std::string_view name, std::string_view prefix) {
  return Take(name, prefix) && TakeRun(name, IsAsciiLower) && name.empty();
}

}  // namespace

std::optional<DiskKind> DiskKindOfName(const std::string& name) {
  // Written out by hand: a process starts for every code, and compiling patterns would cost more than the rest.
  std::string_view nvme = name;
  if (Take(nvme, "nvme") && TakeRun(nvme, IsAsciiDigit) && Take(nvme, "n") && TakeRun(nvme, IsAsciiDigit) && nvme.empty()) {
    return DiskKind::kNvme;
  }
  std::string_view mmc = name;
  if (Take(mmc, "mmcblk") && TakeRun(mmc, IsAsciiDigit) && mmc.empty()) {
    return DiskKind::kMmc;
  }
  if (LettersAfter(name, "sd")) {
    return DiskKind::kScsi;
  }
  if (LettersAfter(name, "vd")) {
    return DiskKind::kVirtio;
  }
  if (LettersAfter(name, "xvd")) {
    return DiskKind::kXen;
  }
  return std::nullopt;
}

bool KernelNameLess(const std::string& a, const std::string& b) {
  // Runs of letters and of digits compare shorter first, then by their characters: for digits that is numeric
  // order (kernel names have no leading zeros), for letters the order of sd names (sdz before sdaa).
  const auto runs = [](const std::string& name) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < name.size();) {
      const bool digits = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
      std::size_t end = i;
      while (end < name.size() && (std::isdigit(static_cast<unsigned char>(name[end])) != 0) == digits) {
        ++end;
      }
      parts.push_back(name.substr(i, end - i));
      i = end;
    }
    return parts;
  };
  const std::vector<std::string> runs_a = runs(a);
  const std::vector<std::string> runs_b = runs(b);
  return std::lexicographical_compare(runs_a.begin(), runs_a.end(), runs_b.begin(), runs_b.end(),
                                      [](const std::string& x, const std::string& y) {
                                        return std::make_tuple(x.size(), x) < std::make_tuple(y.size(), y);
                                      });
}

std::optional<LinuxDisk> FindDriveZero(const std::string& sysfs, const RootFileSystem& root_file_system) {
  const fs::path root(sysfs);
  const std::optional<dev_t> root_device = root_file_system.device;
  if (root_device && major(*root_device) != 0) {
    const std::string number = std::to_string(major(*root_device)) + ":" + std::to_string(minor(*root_device));
    std::error_code error;
    const fs::path device = fs::canonical(root / "dev" / "block" / number, error);
    if (!error) {
      if (const std::optional<std::string> disk = WholeDiskUnder(root, device)) {
        return LinuxDisk{*disk, *DiskKindOfName(*disk)};
      }
    }
  }
  for (const std::string& source : root_file_system.sources) {
    if (const std::optional<std::string> name = BlockNameOfSource(root, source)) {
      if (const std::optional<std::string> disk = WholeDiskUnder(root, BlockDirectory(root, *name))) {
        return LinuxDisk{*disk, *DiskKindOfName(*disk)};
      }
    }
  }
  // No disk under "/" (a container on an overlay, a network root, a live system in memory): internal disks
  // before external ones, then by kind; entries come in the kernel's order, so the first of each rank wins.
  std::optional<LinuxDisk> best;
  bool best_is_external = false;
  for (const std::string& name : SortedEntries(root / "block")) {
    const std::optional<DiskKind> kind = DiskKindOfName(name);
    if (!kind) {
      continue;
    }
    const bool external = IsExternal(root, name);
    if (!best || std::tie(external, *kind) < std::tie(best_is_external, best->kind)) {
      best = LinuxDisk{name, *kind};
      best_is_external = external;
    }
  }
  return best;
}

std::optional<LinuxDisk> FindSystemDriveZero() {
  struct stat status {};
  RootFileSystem root;
  if (stat("/", &status) == 0) {
    root.device = status.st_dev;
  }
  if (!root.device || major(*root.device) == 0) {
    root.sources = RootSourceDevices();
  }
  return FindDriveZero("/sys", root);
}

}  // namespace wren
