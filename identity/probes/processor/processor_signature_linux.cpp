// A processor without CPUID (64-bit ARM): Linux reads each processor's Main ID Register at boot and publishes it
// in sysfs, readable by every user, since user code cannot read the register itself.
#include "identity/probes/processor/processor_signature_linux.h"

#include <cerrno>
#include <cstring>

#include "identity/probes/native_platform.h"
#include "identity/probes/processor/processor_signature.h"
#include "identity/probes/linux_small_file.h"

namespace wren {

Answer<ProcessorIdentification> ReadPublishedMainId(const std::string& sysfs) {
  using Result = Answer<ProcessorIdentification>;
  const std::string path = sysfs + kCpu0MainIdPath;
  const SmallFile file = ReadSmallFile(path, 64);
  if (!file.content) {
    if (file.error == ENOENT) {
      return Result::None("the kernel publishes no processor identification (" + path + " is missing)");
    }
    return Result::None(path + " could not be read: " + std::strerror(file.error));
  }
  const std::optional<std::uint64_t> midr = ParseMainIdText(*file.content);
  if (!midr) {
    return Result::None(path + " holds no register value");
  }
  return Result::Of(ArmMainId{*midr});
}

#if !defined(__i386__) && !defined(__x86_64__)
// x86 processors answer for themselves (processor_signature_x86.cpp).
Answer<ProcessorIdentification> NativePlatformImpl::IdentifyProcessor() { return ReadPublishedMainId("/sys"); }

// No CPUID: a hypervisor shows itself through the device tree and the firmware's identity (virtualization/).
std::optional<CpuidRegisters> NativePlatformImpl::HypervisorLeaf() { return std::nullopt; }
#endif

}  // namespace wren
