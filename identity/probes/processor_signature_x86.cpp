// CPUID is a property of the processor, not of the operating system: the Linux and Windows builds share this.
#include "identity/probes/native_platform.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace wren {

std::optional<CpuidRegisters> NativePlatformImpl::Cpuid(std::uint32_t leaf) {
#if defined(__i386__) || defined(__x86_64__)
  CpuidRegisters registers;
  // __get_cpuid checks that the instruction exists and that the leaf is supported.
  if (__get_cpuid(leaf, &registers.eax, &registers.ebx, &registers.ecx, &registers.edx) == 0) {
    return std::nullopt;
  }
  return registers;
#else
  (void)leaf;
  return std::nullopt;
#endif
}

}  // namespace wren
