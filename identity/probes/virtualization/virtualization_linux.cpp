// The host facts Linux publishes: files of sysfs, procfs and the container managers, each read as a small file
// (a device or a pipe put in a file's place can neither hang nor exhaust the program).
#include <dirent.h>

#include <string>
#include <string_view>

#include "identity/probes/linux_small_file.h"
#include "identity/probes/native_platform.h"

namespace wren {
namespace {

constexpr std::size_t kFactLimit = std::size_t{64} * 1024;  // PID 1's environment is the largest of them

const char* PathOf(HostFact fact) {
  switch (fact) {
    case HostFact::kDmiSystemVendor:
      return "/sys/class/dmi/id/sys_vendor";
    case HostFact::kDmiProductName:
      return "/sys/class/dmi/id/product_name";
    case HostFact::kDeviceTreeHypervisor:
      return "/proc/device-tree/hypervisor/compatible";
    case HostFact::kDeviceTreeFwCfg:
      return "/proc/device-tree";
    case HostFact::kSystemdContainer:
      return "/run/systemd/container";
    case HostFact::kDockerEnvFile:
      return "/.dockerenv";
    case HostFact::kContainerEnvFile:
      return "/run/.containerenv";
    case HostFact::kInitContainerVariable:
      return "/proc/1/environ";
    case HostFact::kKernelRelease:
      break;
  }
  return "/proc/sys/kernel/osrelease";
}

// The value of NAME= in an environment block (NAME=VALUE entries, each ended by a zero byte).
std::optional<std::string> VariableOf(const std::string& block, const std::string& name) {
  const std::string prefix = name + "=";
  for (std::size_t start = 0; start < block.size();) {
    std::size_t end = block.find('\0', start);
    end = end == std::string::npos ? block.size() : end;
    if (block.compare(start, prefix.size(), prefix) == 0) {
      return block.substr(start + prefix.size(), end - start - prefix.size());
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The name of the first entry of `folder` that begins with `prefix`.
std::optional<std::string> EntryNamed(const char* folder, std::string_view prefix) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    if (std::string_view(entry->d_name).substr(0, prefix.size()) == prefix) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::optional<std::string> NativePlatformImpl::HostFactText(HostFact fact) {
  if (fact == HostFact::kDeviceTreeFwCfg) {
    return EntryNamed(PathOf(fact), "fw-cfg");
  }
  const SmallFile file = ReadSmallFile(PathOf(fact), kFactLimit);
  if (!file.content) {
    // A marker that is there but may not be read (PID 1's environment without root) says nothing either way,
    // except that the file exists: the markers that matter by their presence are always readable.
    return std::nullopt;
  }
  if (fact == HostFact::kInitContainerVariable) {
    return VariableOf(*file.content, "container");
  }
  return file.content;
}

}  // namespace wren
