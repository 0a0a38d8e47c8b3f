/*
 * Writes a processor's identification as 16 hexadecimal digits, with a row of zeros and a reason
 * when there is none, and parses the register text from which an ARM identification is made.
 */
#include "identity/probes/processor/processor_signature.h"

#include <cstdio>

namespace wren {
namespace {

constexpr std::string_view kNoSignature = "0000000000000000";

}  // namespace

CString FormatProcessorSignature(const ProcessorIdentification& identification) {
  // Sixteen digits and the terminating zero.
  char digits[17] = {};
  if (const auto* cpuid = std::get_if<CpuidRegisters>(&identification)) {
    std::snprintf(digits, sizeof digits, "%08X%08X", static_cast<unsigned int>(cpuid->edx),
                  static_cast<unsigned int>(cpuid->eax));
  } else {
    // The register is printed as two 32-bit halves, high half first: 0x410fd083 gives
    // "00000000410FD083".
    const std::uint64_t midr = std::get<ArmMainId>(identification).midr_el1;
    std::snprintf(digits, sizeof digits, "%08X%08X", static_cast<unsigned int>(midr >> 32),
                  static_cast<unsigned int>(midr & 0xFFFFFFFFu));
  }
  return FromAscii(digits);
}

ProbedText GetProcessorSignature(Platform& platform) {
  const Answer<ProcessorIdentification> answer = platform.IdentifyProcessor();
  if (answer.value) {
    return {FormatProcessorSignature(*answer.value), {}};
  }
  return {FromAscii(kNoSignature), answer.why.empty() ? "the processor gives no identification" : answer.why};
}

std::optional<std::uint64_t> ParseMainIdText(std::string_view text) {
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  // The prefix and 1 to 16 digits must remain, so the shifts below cannot push a set bit out of
  // the 64-bit value.
  if (text.size() < 3 || text.size() > 18 || (text.substr(0, 2) != "0x" && text.substr(0, 2) != "0X")) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text.substr(2)) {
    const std::optional<unsigned> digit = HexDigitValue(static_cast<unsigned char>(c));
    if (!digit) {
      return std::nullopt;
    }
    value = (value << 4) | *digit;
  }
  return value;
}

}  // namespace wren
