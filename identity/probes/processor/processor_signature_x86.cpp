// CPUID is a property of the processor, not of the operating system: the Linux and Windows builds for x86 share
// this.
#include <cpuid.h>

#include "identity/probes/native_platform.h"

namespace wren {

Answer<ProcessorIdentification> NativePlatformImpl::IdentifyProcessor() {
  CpuidRegisters leaf1;
  // __get_cpuid checks that the instruction exists and that the leaf is supported.
  if (__get_cpuid(1, &leaf1.eax, &leaf1.ebx, &leaf1.ecx, &leaf1.edx) == 0) {
    return Answer<ProcessorIdentification>::None("the processor has no CPUID instruction");
  }
  return Answer<ProcessorIdentification>::Of(leaf1);
}

}  // namespace wren

namespace wren {

std::optional<CpuidRegisters> NativePlatformImpl::HypervisorLeaf() {
  // Leaf 0x40000000 lies outside the ranges __get_cpuid checks; it is asked only once leaf 1 says a hypervisor
  // is present, which promises it.
  CpuidRegisters leaf;
  __cpuid(0x40000000, leaf.eax, leaf.ebx, leaf.ecx, leaf.edx);
  return leaf;
}

}  // namespace wren
