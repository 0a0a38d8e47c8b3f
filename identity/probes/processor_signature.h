#pragma once

#include <optional>

#include "identity/probes/platform.h"
#include "identity/text.h"

namespace wren {

// "%08X%08X" of EDX then EAX of CPUID leaf 1; sixteen zeros without CPUID.
CString FormatProcessorSignature(const std::optional<CpuidRegisters>& leaf1);

// The processor signature of the machine `platform` describes: always 16 upper-case hexadecimal digits.
CString GetProcessorSignature(Platform& platform);

}  // namespace wren
