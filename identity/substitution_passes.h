#pragma once

#include <array>
#include <span>
#include <string_view>

#include "identity/text.h"

namespace wren {

// One substitution: every occurrence of `searched` becomes `replacement`. Both are ASCII.
struct SubstitutionPass {
  std::string_view searched;
  std::string_view replacement;
};

// Applied, in this order, to the hardware part (signature + filler + serial). Passes 1 and 2 swap a hexadecimal
// letter for another one, pass 3 moves a hexadecimal letter outside A-F, pass 4 swaps a digit, pass 5 removes
// every "-" so that the first "-" of a machine code always opens the environment part (kEnvironmentMark).
inline constexpr std::array<SubstitutionPass, 5> kHardwarePasses{{
    {"B", "F"},
    {"D", "A"},
    {"E", "K"},
    {"3", "7"},
    {"-", ""},
}};

// Applied, in this order, to the environment part. Each digit and the "." (kSeparator) become distinct upper-case
// letters that occur in no OS code, so the environment part can be read back one character at a time.
inline constexpr std::array<SubstitutionPass, 11> kEnvironmentPasses{{
    {"1", "G"},
    {"2", "R"},
    {"3", "T"},
    {"4", "H"},
    {"5", "J"},
    {"6", "M"},
    {"7", "N"},
    {"8", "Q"},
    {"9", "S"},
    {"0", "U"},
    {".", "K"},
}};

// Runs each pass over `text` with ReplaceAll, in order.
void ApplyPasses(CString& text, std::span<const SubstitutionPass> passes);

}  // namespace wren
