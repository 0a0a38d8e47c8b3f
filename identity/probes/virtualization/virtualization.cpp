/*
 * Turns raw platform answers into a hypervisor name, a container name and the evidence for both.
 * The HypervisorOf and ContainerOf functions ask the platform nothing and judge only the values
 * passed to them, while ProbeVirtualization fetches the facts and combines the verdicts. CPUID is
 * asked first, then DMI, then the device tree; the first to give a name keeps it, and later ones
 * that agree or differ only add evidence. The container is judged separately, so a result can hold
 * both.
 */
#include "identity/probes/virtualization/virtualization.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <variant>

#include "identity/ascii.h"

namespace wren {
namespace {

constexpr std::uint32_t kHypervisorPresentBit = 1U << 31;  // CPUID leaf 1, ECX

// The names hypervisors give themselves in CPUID leaf 0x40000000, and how a person calls them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kCpuidVendors{{
    {"KVMKVMKVM", "KVM"},
    {"Linux KVM Hv", "KVM"},  // KVM offering Hyper-V's interface
    {"VMwareVMware", "VMware"},
    {"Microsoft Hv", "Microsoft Hv"},
    {"XenVMMXenVMM", "Xen"},
    {"TCGTCGTCGTCG", "QEMU (TCG)"},
    {"VBoxVBoxVBox", "VirtualBox"},
    {"bhyve bhyve ", "bhyve"},
    {"ACRNACRNACRN", "ACRN"},
    {" lrpepyh  vr", "Parallels"},
}};

// The text of `value`'s bytes, low byte first, as CPUID spells its vendor texts.
void AppendRegister(std::string& text, std::uint32_t value) {
  // 0x4B4D564B gives the bytes 4B 56 4D 4B, that is "KVMK", whatever the byte order of the host.
  for (int shift = 0; shift < 32; shift += 8) {
    text.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// `text` without trailing zero bytes, white space and line ends, and with any other unprintable byte as "?".
std::string Printable(std::string text) {
  while (!text.empty() && (text.back() == '\0' || IsAsciiSpace(text.back()))) {
    text.pop_back();
  }
  // Where char is signed, bytes from 0x80 up are negative and fall under the first test; where it
  // is unsigned, the second catches them.
  std::replace_if(text.begin(), text.end(), [](char c) { return c < 0x20 || c > 0x7E; }, '?');
  return text;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of being read past its end.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char a, char b) { return AsciiLower(a) == AsciiLower(b); }) != text.end();
}

}  // namespace

std::optional<std::string> HypervisorOfCpuid(const CpuidRegisters& leaf1, const std::optional<CpuidRegisters>& leaf) {
  if ((leaf1.ecx & kHypervisorPresentBit) == 0) {
    return std::nullopt;
  }
  std::string vendor;
  // Without the leaf the vendor stays empty, matches no table entry and ends as the unnamed
  // hypervisor.
  if (leaf) {
    AppendRegister(vendor, leaf->ebx);
    AppendRegister(vendor, leaf->ecx);
    AppendRegister(vendor, leaf->edx);
  }
  for (const auto& [spelled, name] : kCpuidVendors) {
    // The raw register text is compared, before Printable: "bhyve bhyve " would lose its last
    // space there. A prefix is enough because "KVMKVMKVM" is followed by three zero bytes in the
    // 12 read.
    if (StartsWith(vendor, spelled)) {
      return std::string(name);
    }
  }
  const std::string shown = Printable(vendor);
  return shown.empty() ? std::string("an unnamed hypervisor") : shown;
}

std::optional<std::string> HypervisorOfDmi(const std::optional<std::string>& sys_vendor,
                                           const std::optional<std::string>& product_name) {
  // A missing fact becomes an empty text, which none of the tests below accepts. Printable also
  // drops the line end that sysfs puts after a value.
  const std::string vendor = Printable(sys_vendor.value_or(""));
  const std::string product = Printable(product_name.value_or(""));
  if (vendor == "QEMU") {
    return std::string("QEMU");
  }
  if (vendor == "innotek GmbH" || product == "VirtualBox") {
    return std::string("VirtualBox");
  }
  if (StartsWith(vendor, "VMware")) {
    return std::string("VMware");
  }
  // Both must match, since Microsoft's physical machines carry the same vendor name.
  if (vendor == "Microsoft Corporation" && product == "Virtual Machine") {
    return std::string("Microsoft Hv");
  }
  if (vendor == "Xen" || StartsWith(product, "HVM domU")) {
    return std::string("Xen");
  }
  if (vendor == "Parallels Software International Inc." || StartsWith(product, "Parallels")) {
    return std::string("Parallels");
  }
  // Reached only when the vendor is not "QEMU", so a machine with vendor "QEMU" and product "KVM"
  // is reported as QEMU.
  if (product == "KVM" || StartsWith(product, "OpenStack")) {
    return std::string("KVM");
  }
  return std::nullopt;
}

std::optional<std::string> HypervisorOfDeviceTree(const std::optional<std::string>& compatible, bool qemu_fw_cfg) {
  if (!compatible) {
    // QEMU's ARM machines describe its firmware interface, which no real board has.
    return qemu_fw_cfg ? std::optional<std::string>("QEMU") : std::nullopt;
  }
  // A list of zero-terminated names, most specific first: "xen,xen-4.17\0xen,xen\0".
  const std::string first = Printable(compatible->substr(0, compatible->find('\0')));
  if (StartsWith(first, "xen,")) {
    return std::string("Xen");
  }
  // Other names are passed on as spelled, such as "linux,kvm". A property that exists but is blank
  // still means a hypervisor is there.
  return first.empty() ? std::string("an unnamed hypervisor") : first;
}

std::optional<ContainerFinding> ContainerOfMarkers(const ContainerMarkers& markers) {
  // A blank text counts as no marker, so the search goes on to the next one.
  if (markers.systemd_container && !Printable(*markers.systemd_container).empty()) {
    return ContainerFinding{Printable(*markers.systemd_container), "/run/systemd/container"};
  }
  if (markers.init_container_variable && !Printable(*markers.init_container_variable).empty()) {
    return ContainerFinding{Printable(*markers.init_container_variable), "container= of PID 1"};
  }
  if (markers.container_env_file) {
    return ContainerFinding{"podman", "/run/.containerenv"};
  }
  if (markers.docker_env_file) {
    return ContainerFinding{"docker", "/.dockerenv"};
  }
  // Tested last because containers share their host's kernel: Docker on a WSL kernel meets the
  // test for its own file first and is named "docker". Case is ignored as WSL releases spell the
  // word both "Microsoft" and "microsoft".
  if (markers.kernel_release && ContainsIgnoringCase(*markers.kernel_release, "microsoft")) {
    return ContainerFinding{"wsl", "/proc/sys/kernel/osrelease"};
  }
  return std::nullopt;
}

Virtualization ProbeVirtualization(Platform& platform) {
  Virtualization found;
  const Answer<ProcessorIdentification> processor = platform.IdentifyProcessor();
  if (processor.value) {
    // An identification of another kind than CPUID registers has no such bit and leaves the answer
    // to DMI and the device tree.
    if (const auto* leaf1 = std::get_if<CpuidRegisters>(&*processor.value)) {
      // Leaf 0x40000000 is requested only once this bit is set; without it, processors give that
      // leaf no defined meaning.
      if ((leaf1->ecx & kHypervisorPresentBit) != 0) {
        found.hypervisor = HypervisorOfCpuid(*leaf1, platform.HypervisorLeaf());
        found.evidence.emplace_back("CPUID leaf 1 ECX bit 31 and leaf 0x40000000");
      }
    }
  }
  const std::optional<std::string> dmi = HypervisorOfDmi(platform.HostFactText(HostFact::kDmiSystemVendor),
                                                          platform.HostFactText(HostFact::kDmiProductName));
  if (dmi) {
    found.evidence.emplace_back("/sys/class/dmi/id/sys_vendor (" + *dmi + ")");
    // Keeps a name CPUID already gave: with "KVM" from there and "QEMU" from DMI, the result stays
    // "KVM" and the evidence lists both.
    found.hypervisor = found.hypervisor.value_or(*dmi);
  }
  const std::optional<std::string> tree =
      HypervisorOfDeviceTree(platform.HostFactText(HostFact::kDeviceTreeHypervisor),
                             platform.HostFactText(HostFact::kDeviceTreeFwCfg).has_value());
  if (tree) {
    found.evidence.emplace_back("/proc/device-tree (" + *tree + ")");
    found.hypervisor = found.hypervisor.value_or(*tree);
  }
  ContainerMarkers markers;
  markers.systemd_container = platform.HostFactText(HostFact::kSystemdContainer);
  markers.init_container_variable = platform.HostFactText(HostFact::kInitContainerVariable);
  // For the two marker files only presence counts, so an empty text is as good as a full one.
  markers.container_env_file = platform.HostFactText(HostFact::kContainerEnvFile).has_value();
  markers.docker_env_file = platform.HostFactText(HostFact::kDockerEnvFile).has_value();
  markers.kernel_release = platform.HostFactText(HostFact::kKernelRelease);
  if (const std::optional<ContainerFinding> container = ContainerOfMarkers(markers)) {
    found.container = container->name;
    found.evidence.push_back(container->evidence);
  }
  return found;
}

}  // namespace wren
