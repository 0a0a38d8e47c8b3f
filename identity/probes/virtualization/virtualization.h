#pragma once

#include <optional>
#include <string>
#include <vector>

#include "identity/probes/platform.h"

namespace wren {

// Where this machine's code was made: under a hypervisor, in a container, or neither. A clone of a virtual
// machine or a container image has the same code as its original, so a vendor may want to know. None of it
// enters the code.
struct Virtualization {
  std::optional<std::string> hypervisor;  // as it names itself: "KVM", "VMware", "Microsoft Hv", "QEMU (TCG)"
  std::optional<std::string> container;   // "docker", "podman", "lxc", "systemd-nspawn", "wsl"
  std::vector<std::string> evidence;      // what was read: "CPUID leaf 0x40000000", "/.dockerenv"
};

// The hypervisor a CPUID answer names: leaf 1's ECX bit 31 says one is present, the vendor text of leaf
// 0x40000000 (EBX, ECX, EDX) which. Nothing on bare metal; "an unnamed hypervisor" where leaf 0x40000000 is empty.
std::optional<std::string> HypervisorOfCpuid(const CpuidRegisters& leaf1, const std::optional<CpuidRegisters>& leaf);

// The hypervisor the firmware's DMI identity (or, on ARM, the device tree) names, or nothing for a real
// machine's.
std::optional<std::string> HypervisorOfDmi(const std::optional<std::string>& sys_vendor,
                                           const std::optional<std::string>& product_name);
std::optional<std::string> HypervisorOfDeviceTree(const std::optional<std::string>& compatible, bool qemu_fw_cfg);

// The container the markers name, in systemd's order: its own record, PID 1's environment, Podman's and Docker's
// files, a WSL kernel.
struct ContainerMarkers {
  std::optional<std::string> systemd_container;
  std::optional<std::string> init_container_variable;
  bool container_env_file = false;
  bool docker_env_file = false;
  std::optional<std::string> kernel_release;
};
struct ContainerFinding {
  std::string name;
  std::string evidence;
};
std::optional<ContainerFinding> ContainerOfMarkers(const ContainerMarkers& markers);

// Asks the platform every fact and concludes.
Virtualization ProbeVirtualization(Platform& platform);

}  // namespace wren
