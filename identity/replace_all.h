#pragma once

#include <cstdint>

#include "identity/text.h"

namespace wren {

// Replaces every occurrence of `searched` in `text` by `replacement`, left to right and without overlap; the
// inserted text is never searched again. Returns the number of occurrences replaced; an empty `searched` replaces
// nothing. Runs in time linear in the lengths of the texts.
std::int32_t ReplaceAll(CString& text, const CString& searched, const CString& replacement);

}  // namespace wren
