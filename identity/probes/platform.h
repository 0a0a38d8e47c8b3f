#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "identity/text.h"

namespace wren {

struct OsVersionPair {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

struct CpuidRegisters {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};

// The Main ID Register of a 64-bit ARM processor (MIDR_EL1): implementer, variant, architecture, part number and
// revision.
struct ArmMainId {
  std::uint64_t midr_el1 = 0;
};

// How a processor names itself, in its architecture's own terms: CPUID leaf 1 on x86, the Main ID Register on
// 64-bit ARM.
using ProcessorIdentification = std::variant<CpuidRegisters, ArmMainId>;

// What the platform answered, or why it has no answer.
template <typename T>
struct Answer {
  std::optional<T> value;
  std::string why;  // set exactly when there is no value

  static Answer Of(T answer) { return Answer{std::move(answer), {}}; }
  static Answer None(std::string reason) { return Answer{std::nullopt, std::move(reason)}; }
};

// Drive 0 as the platform finds it. `serial` is the serial text after the identify-field rules (spaces at both
// ends gone, ended at the first zero byte), as the system's text; it is set exactly when the drive answered, and
// may be empty.
struct DriveSerial {
  std::optional<CString> serial;
  std::string disk;    // the drive as the platform names it: "\\.\PhysicalDrive0", "/dev/nvme0n1"; empty if none
  std::string source;  // where the serial came from: "smart", "vpd_pg80", "nvme", "virtio", "mmc", "ata_identify"
  std::string why;     // why there is no serial, when there is none
};

// What a system publishes about the machine under it, for telling a virtual machine or a container from a
// computer of its own. Each is a file of Linux; Windows publishes none of them to Wren.
enum class HostFact {
  kDmiSystemVendor,           // /sys/class/dmi/id/sys_vendor: "QEMU", "VMware, Inc.", "innotek GmbH"
  kDmiProductName,            // /sys/class/dmi/id/product_name: "Standard PC (Q35 + ICH9, 2009)", "Virtual Machine"
  kDeviceTreeHypervisor,      // /proc/device-tree/hypervisor/compatible on ARM: "xen,xen"
  kDeviceTreeFwCfg,           // the name of a /proc/device-tree/fw-cfg@... node: QEMU's firmware interface
  kSystemdContainer,          // /run/systemd/container: "docker", "lxc", "systemd-nspawn", written by the manager
  kDockerEnvFile,             // /.dockerenv, which Docker puts into each container (usually empty)
  kContainerEnvFile,          // /run/.containerenv, which Podman puts into each container
  kInitContainerVariable,     // the value of container= in PID 1's environment
  kKernelRelease,             // /proc/sys/kernel/osrelease: WSL's kernels name Microsoft in it
};

// A setting of the calling process's environment that the code does not follow, because it differs from the
// machine's own setting, which every program of the machine starts from: LANG=de_DE.UTF-8 in a desktop session
// where the system is en_US.UTF-8, TZ in a shell. Shown beside the code, so that a person knows why another
// program of theirs speaks another language than the code names.
struct IgnoredSessionSetting {
  enum Kind { kLanguage, kTimeZone };
  std::string variable;        // "LANG", "TZ"
  std::string value;           // as the environment holds it
  std::string system_setting;  // the machine's own: "en_US.UTF-8", "Europe/Berlin"; empty where it has none
  Kind kind = kLanguage;
};

// The language and the zone as Wren 1.x read them: from this process's environment on Linux (LC_ALL, else
// LC_MESSAGES, else LANG; TZ, else the system's zone), with the variable that gave each. Codes of 1.x are
// composed from them where a licence bound to one must keep holding; Windows, whose pieces never followed the
// environment, answers with the system's settings.
struct SessionReading {
  Answer<int> local_hour;
  Answer<std::uint16_t> language;
  std::string zone_variable;      // "TZ=Asia/Tokyo"; empty where the system's zone stood in
  std::string language_variable;  // "LANG=de_DE.UTF-8"; empty where none is set (the default 0x804)
};

// The facts the probes ask of the operating system and the processor, one question per piece. The probes turn
// the answers into texts; where the platform has no answer, it says why. Each system answers in its own words
// (<probe>_linux.cpp, <probe>_win32.cpp); tests answer from a script. Implementations may be asked from several
// threads at once.
class Platform {
 public:
  virtual ~Platform() = default;

  // The hour field of the local time at the instant 0 (1970-01-01 00:00 UTC) under the zone's present rules, or
  // why there is none.
  virtual Answer<int> LocalHourAtTimeZero() = 0;

  // The Windows version numbers recorded for the running process; nothing on a system that is not Windows.
  virtual std::optional<OsVersionPair> WindowsVersion() = 0;

  // The system default language as a Windows language identifier.
  virtual Answer<std::uint16_t> SystemDefaultLanguage() = 0;

  // The first IPv4 address of the host's own name, in the resolver's order, in dotted-decimal form.
  virtual Answer<CString> HostIpv4Address() = 0;

  // The serial number of physical drive 0, or why there is none.
  virtual DriveSerial ReadDriveZeroSerial() = 0;

  // The identification of the processor (of CPU 0, where the processors differ), or why there is none.
  virtual Answer<ProcessorIdentification> IdentifyProcessor() = 0;

  // CPUID leaf 0x40000000, where a hypervisor names itself (meaningful only when leaf 1 sets ECX bit 31);
  // nothing on a processor without CPUID.
  virtual std::optional<CpuidRegisters> HypervisorLeaf() = 0;

  // The text of a fact about the host ("" for a marker file that is empty); nothing where it is absent.
  virtual std::optional<std::string> HostFactText(HostFact fact) = 0;

  // The settings of this process's environment that would change a piece if the code followed them; none on a
  // system whose pieces no environment variable touches (Windows).
  virtual std::vector<IgnoredSessionSetting> IgnoredSessionSettings() = 0;

  // What a person should know of the system's settings that the pieces do not show: a zone link that points
  // nowhere, a zone file that is none (both UTC, as the C library takes them).
  virtual std::vector<std::string> SystemSettingNotes() = 0;

  // The language and the zone by the rule of Wren 1.x, for the codes a licence of 1.x may be bound to.
  virtual SessionReading LegacySessionReading() = 0;
};

// The implementation for the operating system this program was built for.
Platform& NativePlatform();

}  // namespace wren
