#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "identity/probes/platform.h"
#include "identity/probes/probed_text.h"
#include "identity/text.h"

namespace wren {

// What the signature in a code tells a person: the hardware substitutions merge characters, so it is shown as it
// stands.
inline constexpr std::string_view kProcessorSignatureMeaning = "as it stands: the substitutions cannot be undone";

// The processor signature for an identification, always 16 upper-case hexadecimal digits: "%08X%08X" of EDX then
// EAX of CPUID leaf 1 on x86; MIDR_EL1 as "%016X" on 64-bit ARM.
CString FormatProcessorSignature(const ProcessorIdentification& identification);

// The processor signature of the machine `platform` describes; sixteen zeros, and why, when the processor gives
// no identification.
ProbedText GetProcessorSignature(Platform& platform);

// MIDR_EL1 from the text Linux publishes for it ("0x00000000410fd083" and a newline), or nothing for any other
// text.
std::optional<std::uint64_t> ParseMainIdText(std::string_view text);

}  // namespace wren
