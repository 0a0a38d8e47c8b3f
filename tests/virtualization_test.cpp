// Where a code was made: hypervisors by CPUID, the firmware's identity and the device tree, containers by their
// markers; and the warnings of a code that names a kind of machine. None of it changes the code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "identity/machine_code.h"
#include "identity/probes/virtualization/virtualization.h"
#include "identity/weak_code.h"
#include "tests/support/fake_platform.h"

namespace wren {
namespace {

// Leaf 1 reports this bit in ECX, the third field of CpuidRegisters. The constant is unsigned
// because shifting a signed 1 into bit 31 would reach the sign bit.
constexpr std::uint32_t kHypervisorBit = 1U << 31;

// Leaf 0x40000000 as a hypervisor answers it: its 12-byte vendor text in EBX, ECX, EDX.
CpuidRegisters VendorLeaf(const char (&vendor)[13]) {
  // The parameter type accepts only an array of 13 characters, so a vendor text must spell out its
  // padding: "KVMKVMKVM" needs three explicit zeros before the terminator, or the call does not
  // compile. The copies keep memory order, so on a little-endian machine "KVMK" becomes 0x4B4D564B
  // in EBX.
  CpuidRegisters leaf{0x40000001, 0, 0, 0};
  std::memcpy(&leaf.ebx, vendor, 4);
  std::memcpy(&leaf.ecx, vendor + 4, 4);
  std::memcpy(&leaf.edx, vendor + 8, 4);
  return leaf;
}

TEST(Virtualization, CpuidNamesTheHypervisorOnlyWhenLeafOneSaysThereIsOne) {
  // The two differ in bit 31 of ECX alone: 0x7FFAFBFF becomes 0xFFFAFBFF in the guest. A different
  // result for the same vendor leaf therefore comes from that bit.
  const CpuidRegisters guest{0x000306C3, 0, 0x7FFAFBFF | kHypervisorBit, 0xBFEBFBFF};
  const CpuidRegisters metal{0x000306C3, 0, 0x7FFAFBFF, 0xBFEBFBFF};
  struct Case {
    const char* name;
    CpuidRegisters leaf1;
    std::optional<CpuidRegisters> leaf;
    std::optional<std::string> hypervisor;
  };
  // The last two rows cover vendor texts that match no known name. In "NewHv\x01" the control byte
  // must come out as a question mark and the zero padding must go. A leaf of zeros still gives a
  // result, because the bit in leaf 1 has already said that a hypervisor is there.
  const Case cases[] = {
      {"bare metal", metal, VendorLeaf("KVMKVMKVM\0\0\0"), std::nullopt},  // leaf 0x40000000 is noise there
      {"KVM", guest, VendorLeaf("KVMKVMKVM\0\0\0"), "KVM"},
      {"VMware", guest, VendorLeaf("VMwareVMware"), "VMware"},
      {"Hyper-V", guest, VendorLeaf("Microsoft Hv"), "Microsoft Hv"},
      {"Xen", guest, VendorLeaf("XenVMMXenVMM"), "Xen"},
      {"QEMU without KVM", guest, VendorLeaf("TCGTCGTCGTCG"), "QEMU (TCG)"},
      {"VirtualBox", guest, VendorLeaf("VBoxVBoxVBox"), "VirtualBox"},
      {"an unknown one", guest, VendorLeaf("NewHv\x01\0\0\0\0\0\0"), "NewHv?"},
      {"a silent one", guest, VendorLeaf("\0\0\0\0\0\0\0\0\0\0\0\0"), "an unnamed hypervisor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HypervisorOfCpuid(c.leaf1, c.leaf), c.hypervisor) << c.name;
  }
}

TEST(Virtualization, FirmwareAndDeviceTreeNameTheVirtualMachine) {
  struct Case {
    std::optional<std::string> vendor;
    std::optional<std::string> product;
    std::optional<std::string> hypervisor;
  };
  // The texts end in a newline, which must not spoil the match. The two Microsoft rows share a
  // vendor and differ in product, so the vendor alone cannot decide: "Virtual Machine" is a guest
  // and "Surface Laptop 5" is real hardware.
  const Case cases[] = {
      {"QEMU\n", "Standard PC (Q35 + ICH9, 2009)\n", "QEMU"},
      {"VMware, Inc.\n", "VMware Virtual Platform\n", "VMware"},
      {"innotek GmbH\n", "VirtualBox\n", "VirtualBox"},
      {"Microsoft Corporation\n", "Virtual Machine\n", "Microsoft Hv"},
      {"Microsoft Corporation\n", "Surface Laptop 5\n", std::nullopt},
      {"Xen\n", "HVM domU\n", "Xen"},
      {"Dell Inc.\n", "PowerEdge R740\n", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},  // no DMI: an ARM board, a container without /sys
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HypervisorOfDmi(c.vendor, c.product), c.hypervisor) << c.vendor.value_or("(none)");
  }
  // The property is a list of strings separated by zero bytes. The explicit length of 20 counts 12
  // characters, one zero and 7 more; without it the string would end at the first zero.
  EXPECT_EQ(HypervisorOfDeviceTree(std::string("xen,xen-4.17\0xen,xen", 20), false), "Xen");
  EXPECT_EQ(HypervisorOfDeviceTree(std::nullopt, true), "QEMU") << "QEMU's virt board: its fw-cfg node";
  EXPECT_EQ(HypervisorOfDeviceTree(std::nullopt, false), std::nullopt) << "a real board";
}

TEST(Virtualization, ContainerMarkersInSystemdsOrder) {
  struct Case {
    const char* name;
    ContainerMarkers markers;
    std::optional<std::string> container;
    const char* evidence;
  };
  // The systemd row also sets the Docker marker and still expects "lxc", so the record must be
  // looked at before the marker file. Its trailing newline must be gone from the name. The two
  // kernel releases show that the last field yields a container only for a WSL release, not for
  // just having a value.
  const Case cases[] = {
      {"none", {}, std::nullopt, ""},
      {"systemd's record", {"lxc\n", std::nullopt, false, true, std::nullopt}, "lxc", "/run/systemd/container"},
      {"PID 1's environment", {std::nullopt, "systemd-nspawn", false, false, std::nullopt}, "systemd-nspawn",
       "container= of PID 1"},
      {"Podman", {std::nullopt, std::nullopt, true, false, std::nullopt}, "podman", "/run/.containerenv"},
      {"Docker", {std::nullopt, std::nullopt, false, true, std::nullopt}, "docker", "/.dockerenv"},
      {"WSL 2", {std::nullopt, std::nullopt, false, false, "5.15.167.4-microsoft-standard-WSL2\n"}, "wsl",
       "/proc/sys/kernel/osrelease"},
      {"a plain kernel", {std::nullopt, std::nullopt, false, false, "6.1.0-28-amd64\n"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::optional<ContainerFinding> found = ContainerOfMarkers(c.markers);
    // Naming the optional type gives both arms of the conditional a common type. With no finding,
    // the name compares as nullopt and the evidence as an empty text, which is how the rows
    // without a container are written.
    EXPECT_EQ(found ? std::optional<std::string>(found->name) : std::nullopt, c.container) << c.name;
    EXPECT_EQ(found ? found->evidence : std::string(), c.evidence) << c.name;
  }
}

TEST(Virtualization, AProbeAsksEveryFactAndLeavesTheCodeAlone) {
  testing::FakePlatform machine;
  // Pressed before the hypervisor leaf, the firmware vendor and the Docker marker are set. Those
  // three are still set when the code is pressed again at the end, so the comparison there shows
  // that they leave it unchanged.
  const CString before = PressMachineCode(machine).machine_code;
  const Virtualization metal = ProbeVirtualization(machine);
  EXPECT_EQ(metal.hypervisor, std::nullopt);
  EXPECT_EQ(metal.container, std::nullopt);
  EXPECT_TRUE(metal.evidence.empty());

  machine.processor = Answer<ProcessorIdentification>::Of(CpuidRegisters{0x000306C3, 0, 0x7FFAFBFF | kHypervisorBit,
                                                                         0xBFEBFBFF});
  machine.hypervisor_leaf = VendorLeaf("KVMKVMKVM\0\0\0");
  machine.host_facts[HostFact::kDmiSystemVendor] = "QEMU\n";
  machine.host_facts[HostFact::kDockerEnvFile] = "";
  const Virtualization guest = ProbeVirtualization(machine);
  EXPECT_EQ(guest.hypervisor, "KVM") << "CPUID names the hypervisor; DMI only the machine model";
  EXPECT_EQ(guest.container, "docker");
  // Evidence is gathered from each source that answered, in the order CPUID, firmware, container.
  // The firmware entry is listed although CPUID had already settled the hypervisor's name.
  EXPECT_EQ(guest.evidence, (std::vector<std::string>{"CPUID leaf 1 ECX bit 31 and leaf 0x40000000",
                                                      "/sys/class/dmi/id/sys_vendor (QEMU)", "/.dockerenv"}));
  machine.processor = Answer<ProcessorIdentification>::Of(CpuidRegisters{0x000306C3, 0, 0x7FFAFBFF, 0xBFEBFBFF});
  EXPECT_EQ(PressMachineCode(machine).machine_code, before) << "the hypervisor bit is no part of the signature";
}

TEST(WeakCode, EachReasonACodeMayNameAKindOfMachine) {
  struct Case {
    const char* name;
    const char* serial;  // nullptr: drive 0 unreadable
    const wchar_t* address;
    std::optional<std::uint16_t> language;
    std::vector<std::string> starts;  // the start of each warning
  };
  const Case cases[] = {
      {"none", "WD-WCC4N7127456", L"192.168.1.20", 0x0804, {}},
      {"no serial", nullptr, L"192.168.1.20", 0x0804, {"no drive serial was read"}},
      {"loopback", "WD-WCC4N7127456", L"127.0.1.1", 0x0804, {"the host address 127.0.1.1 is a loopback address"}},
      {"default address", "WD-WCC4N7127456", nullptr, 0x0804, {"the host address is the default 0.0.0.0"}},
      {"default language", "WD-WCC4N7127456", L"10.0.0.5", std::nullopt, {"the language is the default 0x804"}},
      {"all", nullptr, L"127.0.0.1", std::nullopt,
       {"no drive serial", "the host address 127.0.0.1", "the language is the default"}},
  };
  for (const Case& c : cases) {
    // A new platform for each row keeps an unreadable drive or a missing language from carrying
    // over into the next one.
    testing::FakePlatform machine;
    if (c.serial != nullptr) {
      machine.SetDriveSerial(c.serial);
    } else {
      machine.SetDriveUnreadable();
    }
    machine.host_address = c.address != nullptr ? Answer<CString>::Of(c.address) : Answer<CString>::None("no such host");
    machine.language_id = c.language;
    const std::vector<std::string> warnings = WeakCodeWarnings(RowsOfPress(PressMachineCode(machine)));
    // The sizes must agree before the loop below indexes the expected texts by the position of a
    // warning. A mismatch ends the whole test, so later rows do not run.
    ASSERT_EQ(warnings.size(), c.starts.size()) << c.name;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test that does not scan the rest of the warning.
      EXPECT_EQ(warnings[i].rfind(c.starts[i], 0), 0u) << c.name << ": " << warnings[i];
    }
  }
}

}  // namespace
}  // namespace wren
