/*
 * Asks the platform for CPUID leaf 1 and writes two of its registers as fixed-width hexadecimal
 * text.
 */
#include "identity/probes/processor_signature.h"

#include <cstdio>

namespace wren {

CString FormatProcessorSignature(const std::optional<CpuidRegisters>& leaf1) {
  // A missing leaf becomes all-zero registers, which print as sixteen zeros.
  const CpuidRegisters registers = leaf1.value_or(CpuidRegisters{});
  char digits[17] = {};
  std::snprintf(digits, sizeof digits, "%08X%08X", static_cast<unsigned int>(registers.edx),
                static_cast<unsigned int>(registers.eax));
  return FromAscii(digits);
}

CString GetProcessorSignature(Platform& platform) { return FormatProcessorSignature(platform.Cpuid(1)); }

}  // namespace wren
