#pragma once

#include <cstddef>
#include <string_view>

namespace wren {

// The fixed marks of a machine code: the composition writes them and the decoder reads them.
//   <processor signature: 16><filler: "417"><drive serial>-<time zone>.<OS code>.<language>.<address>
// with each half through its substitution passes.

// The processor signature's length: 16 hexadecimal digits (EDX then EAX of CPUID leaf 1; MIDR_EL1 on arm64).
inline constexpr std::size_t kSignatureLength = 16;

// The fixed three-digit text between the processor signature and the drive serial.
inline constexpr std::string_view kFiller = "417";
static_assert(kFiller.size() == 3 && kFiller.find_first_not_of("0123456789") == std::string_view::npos,
              "the filler is three decimal digits");

// The mark that opens the environment part. The hardware passes remove it from the hardware part, so the first
// one in a code is always this one.
inline constexpr wchar_t kEnvironmentMark = L'-';

// What joins the four texts of the environment part.
inline constexpr wchar_t kSeparator = L'.';

}  // namespace wren
